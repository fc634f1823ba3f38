/*
 * Encodes and decodes the request confirming one delivered file, with its booking id and byte size
 * as integers and three strings for the storage path, the stored name and the name the file
 * originally had.
 */
#include "foundation/api/ConfirmUploadRequest.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject ConfirmUploadRequest::toJson() const
{
    return {{QStringLiteral("bookingId"), bookingId},
            {QStringLiteral("path"), path},
            {QStringLiteral("fileName"), fileName},
            {QStringLiteral("originalFileName"), originalFileName},
            {QStringLiteral("fileSize"), fileSize}};
}

ConfirmUploadRequest ConfirmUploadRequest::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("ConfirmUploadRequest"));
    // The reads follow member declaration order, as aggregate initialisation requires.
    return {fields.integer(QStringLiteral("bookingId")), fields.string(QStringLiteral("path")),
            fields.string(QStringLiteral("fileName")), fields.string(QStringLiteral("originalFileName")),
            fields.integer(QStringLiteral("fileSize"))};
}

} // namespace velbrook

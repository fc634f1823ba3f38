/*
 * Converts the upload preparation request, the booking, the file's name and its size in bytes, to
 * and from JSON.
 */
#include "foundation/api/PrepareUploadRequest.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject PrepareUploadRequest::toJson() const
{
    return {{QStringLiteral("bookingId"), bookingId},
            {QStringLiteral("fileName"), fileName},
            {QStringLiteral("fileSize"), fileSize}};
}

PrepareUploadRequest PrepareUploadRequest::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("PrepareUploadRequest"));
    // Braces follow the declaration order bookingId, fileName, fileSize; the two numbers both go
    // through the integer reader.
    return {fields.integer(QStringLiteral("bookingId")), fields.string(QStringLiteral("fileName")),
            fields.integer(QStringLiteral("fileSize"))};
}

} // namespace velbrook

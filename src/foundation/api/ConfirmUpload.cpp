/*
 * Encodes and decodes the three confirmation types: the request sent for one delivered file, the
 * file as the session lists it afterwards, and the service's answer that nests that file. Each
 * fromJson reads its fields through a JSONFields built with the type's name and returns them by
 * aggregate initialisation, so reads must follow member declaration order.
 */
#include "foundation/api/ConfirmUpload.h"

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
    // Order matches the members: booking id, path, file name, original file name, then size.
    return {fields.integer(QStringLiteral("bookingId")), fields.string(QStringLiteral("path")),
            fields.string(QStringLiteral("fileName")), fields.string(QStringLiteral("originalFileName")),
            fields.integer(QStringLiteral("fileSize"))};
}

QJsonObject ConfirmedSessionFile::toJson() const
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("path"), path}};
}

ConfirmedSessionFile ConfirmedSessionFile::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("ConfirmedSessionFile"));
    return {fields.string(QStringLiteral("name")), fields.string(QStringLiteral("path"))};
}

QJsonObject ConfirmUploadResponse::toJson() const
{
    QJsonObject object{{QStringLiteral("uploaded"), uploaded},
                       {QStringLiteral("heldForPayment"), heldForPayment},
                       {QStringLiteral("file"), file.toJson()}};
    // replayed is the only optional field here and goes through putOptional, while the other
    // fields are always written.
    JSONValue::putOptional(object, QStringLiteral("replayed"), replayed);
    return object;
}

ConfirmUploadResponse ConfirmUploadResponse::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("ConfirmUploadResponse"));
    // replayed comes second in member order, between uploaded and heldForPayment, although toJson
    // writes it last; the list must follow the struct, not the JSON.
    return {fields.boolean(QStringLiteral("uploaded")), fields.optionalBoolean(QStringLiteral("replayed")),
            fields.boolean(QStringLiteral("heldForPayment")),
            fields.record<ConfirmedSessionFile>(QStringLiteral("file"))};
}

} // namespace velbrook

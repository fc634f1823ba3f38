/*
 * Converts the upload preparation request and the service's answer to and from JSON under
 * camelCase keys. The signed address goes out as text through urlText and comes back through the
 * URL reader, while the byte counts and heldForPayment round-trip as plain values.
 */
#include "foundation/api/PrepareUpload.h"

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
    // The braced values follow the struct's declaration order, bookingId, fileName, fileSize;
    // reordering the struct's members would assign them to the wrong fields.
    return {fields.integer(QStringLiteral("bookingId")), fields.string(QStringLiteral("fileName")),
            fields.integer(QStringLiteral("fileSize"))};
}

QJsonObject PrepareUploadResponse::toJson() const
{
    return {{QStringLiteral("signedUrl"), JSONValue::urlText(signedUrl)},
            {QStringLiteral("token"), token},
            {QStringLiteral("bucket"), bucket},
            {QStringLiteral("path"), path},
            {QStringLiteral("fileName"), fileName},
            {QStringLiteral("fileSize"), fileSize},
            {QStringLiteral("maxBytes"), maxBytes},
            {QStringLiteral("heldForPayment"), heldForPayment}};
}

PrepareUploadResponse PrepareUploadResponse::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("PrepareUploadResponse"));
    // Braces follow PrepareUploadResponse's declaration order from signedUrl to heldForPayment, so
    // a change to that order must be mirrored here.
    return {fields.url(QStringLiteral("signedUrl")),    fields.string(QStringLiteral("token")),
            fields.string(QStringLiteral("bucket")),    fields.string(QStringLiteral("path")),
            fields.string(QStringLiteral("fileName")),  fields.integer(QStringLiteral("fileSize")),
            fields.integer(QStringLiteral("maxBytes")), fields.boolean(QStringLiteral("heldForPayment"))};
}

} // namespace velbrook

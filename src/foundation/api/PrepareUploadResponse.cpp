/*
 * Converts the service's upload answer to and from JSON. Reading takes "signedUrl" twice: once
 * parsed as a QUrl and once as the exact text kept in signedUrlText, so the scheme can be checked
 * as sent.
 */
#include "foundation/api/PrepareUploadResponse.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject PrepareUploadResponse::toJson() const
{
    // signedUrl is written from the parsed QUrl through urlText; signedUrlText is not written, so
    // a written and reread response takes its text from that urlText output.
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
    // The two sizes go through count, and the last value reads "signedUrl" again as plain text
    // into signedUrlText, because the braces follow the struct's declaration order.
    return {fields.url(QStringLiteral("signedUrl")),    fields.string(QStringLiteral("token")),
            fields.string(QStringLiteral("bucket")),    fields.string(QStringLiteral("path")),
            fields.string(QStringLiteral("fileName")),  fields.count(QStringLiteral("fileSize")),
            fields.count(QStringLiteral("maxBytes")), fields.boolean(QStringLiteral("heldForPayment")),
            fields.string(QStringLiteral("signedUrl"))};
}

} // namespace velbrook

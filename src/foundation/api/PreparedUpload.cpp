#include "foundation/api/PreparedUpload.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject PreparedUpload::toJson() const
{
    QJsonObject object{{QStringLiteral("signedUrl"), JSONValue::urlText(signedUrl)},
                       {QStringLiteral("token"), token},
                       {QStringLiteral("bucket"), bucket},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("fileName"), fileName},
                       {QStringLiteral("fileSize"), fileSize},
                       {QStringLiteral("uploadedBytes"), uploadedBytes}};
    JSONValue::putOptional(object, QStringLiteral("tusUploadUrl"), tusUploadUrl);
    return object;
}

PreparedUpload PreparedUpload::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("PreparedUpload"));
    return {fields.url(QStringLiteral("signedUrl")),
            fields.string(QStringLiteral("token")),
            fields.string(QStringLiteral("bucket")),
            fields.string(QStringLiteral("path")),
            fields.string(QStringLiteral("fileName")),
            fields.integer(QStringLiteral("fileSize")),
            fields.optionalUrl(QStringLiteral("tusUploadUrl")),
            fields.integer(QStringLiteral("uploadedBytes"))};
}

} // namespace velbrook

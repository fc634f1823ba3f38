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
    PreparedUpload upload{fields.url(QStringLiteral("signedUrl")),
                          fields.string(QStringLiteral("token")),
                          fields.string(QStringLiteral("bucket")),
                          fields.string(QStringLiteral("path")),
                          fields.string(QStringLiteral("fileName")),
                          fields.integer(QStringLiteral("fileSize")),
                          fields.optionalUrl(QStringLiteral("tusUploadUrl")),
                          fields.integer(QStringLiteral("uploadedBytes"))};
    if (upload.fileSize < 0) {
        fields.fail(QStringLiteral("fileSize"), QStringLiteral("negative"));
    }
    if (upload.uploadedBytes < 0) {
        fields.fail(QStringLiteral("uploadedBytes"), QStringLiteral("negative"));
    }
    return upload;
}

} // namespace velbrook

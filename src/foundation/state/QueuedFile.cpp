#include "foundation/state/QueuedFile.h"

#include "foundation/base/JSONCoding.h"

#include <cmath>

namespace velbrook {

namespace {
constexpr QueuedFileStatus allStatuses[] = {QueuedFileStatus::queued,    QueuedFileStatus::preparing,
                                            QueuedFileStatus::uploading, QueuedFileStatus::confirming,
                                            QueuedFileStatus::delivered, QueuedFileStatus::failed};
}

QString rawValue(QueuedFileStatus status)
{
    switch (status) {
    case QueuedFileStatus::queued:
        return QStringLiteral("queued");
    case QueuedFileStatus::preparing:
        return QStringLiteral("preparing");
    case QueuedFileStatus::uploading:
        return QStringLiteral("uploading");
    case QueuedFileStatus::confirming:
        return QStringLiteral("confirming");
    case QueuedFileStatus::delivered:
        return QStringLiteral("delivered");
    case QueuedFileStatus::failed:
        return QStringLiteral("failed");
    }
    return {};
}

std::optional<QueuedFileStatus> queuedFileStatusFromRaw(const QString &raw)
{
    for (auto status : allStatuses) {
        if (raw == rawValue(status)) {
            return status;
        }
    }
    return std::nullopt;
}

QJsonObject QueuedFile::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), JSONValue::uuidText(id)},
                       {QStringLiteral("originalName"), originalName},
                       {QStringLiteral("stagedRelativePath"), stagedRelativePath},
                       {QStringLiteral("size"), size},
                       {QStringLiteral("status"), rawValue(status)},
                       {QStringLiteral("progress"), progress}};
    JSONValue::putOptional(object, QStringLiteral("preparedUpload"), preparedUpload);
    JSONValue::putOptional(object, QStringLiteral("errorMessage"), errorMessage);
    return object;
}

QueuedFile QueuedFile::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("QueuedFile"));
    QueuedFile file{fields.uuid(QStringLiteral("id")),
                    fields.string(QStringLiteral("originalName")),
                    fields.string(QStringLiteral("stagedRelativePath")),
                    fields.integer(QStringLiteral("size")),
                    fields.enumeration<QueuedFileStatus>(QStringLiteral("status"), queuedFileStatusFromRaw),
                    fields.number(QStringLiteral("progress")),
                    fields.optionalRecord<PreparedUpload>(QStringLiteral("preparedUpload")),
                    fields.optionalString(QStringLiteral("errorMessage"))};
    if (file.size < 0) {
        fields.fail(QStringLiteral("size"), QStringLiteral("negative"));
    }
    if (!std::isfinite(file.progress) || file.progress < 0 || file.progress > 1) {
        fields.fail(QStringLiteral("progress"), QStringLiteral("outside 0 to 1"));
    }
    // The uploader never goes past the staged file's size, so more can only be damage.
    if (file.preparedUpload && file.preparedUpload->uploadedBytes > file.size) {
        fields.fail(QStringLiteral("preparedUpload"),
                    QStringLiteral("more bytes uploaded than the file holds"));
    }
    return file;
}

} // namespace velbrook

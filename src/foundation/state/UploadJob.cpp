#include "foundation/state/UploadJob.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QString rawValue(UploadJobStatus status)
{
    switch (status) {
    case UploadJobStatus::queued:
        return QStringLiteral("queued");
    case UploadJobStatus::uploading:
        return QStringLiteral("uploading");
    case UploadJobStatus::delivered:
        return QStringLiteral("delivered");
    case UploadJobStatus::failed:
        return QStringLiteral("failed");
    }
    return {};
}

std::optional<UploadJobStatus> uploadJobStatusFromRaw(const QString &raw)
{
    for (auto status : {UploadJobStatus::queued, UploadJobStatus::uploading, UploadJobStatus::delivered,
                        UploadJobStatus::failed}) {
        if (raw == rawValue(status)) {
            return status;
        }
    }
    return std::nullopt;
}

double UploadJob::overallProgress() const
{
    if (files.isEmpty()) {
        return 0;
    }
    double sum = 0;
    for (const QueuedFile &file : files) {
        sum += file.progress;
    }
    return sum / static_cast<double>(files.size());
}

QJsonObject UploadJob::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), JSONValue::uuidText(id)},
                       {QStringLiteral("accountID"), accountID},
                       {QStringLiteral("bookingID"), bookingID},
                       {QStringLiteral("artistName"), artistName},
                       {QStringLiteral("studioName"), studioName},
                       {QStringLiteral("sessionLabel"), sessionLabel},
                       {QStringLiteral("files"), JSONValue::array(files)},
                       {QStringLiteral("status"), rawValue(status)},
                       {QStringLiteral("heldForPayment"), heldForPayment},
                       {QStringLiteral("createdAt"), JSONValue::timestamp(createdAt)},
                       {QStringLiteral("updatedAt"), JSONValue::timestamp(updatedAt)}};
    JSONValue::putOptional(object, QStringLiteral("errorMessage"), errorMessage);
    return object;
}

UploadJob UploadJob::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("UploadJob"));
    UploadJob job{fields.uuid(QStringLiteral("id")),
                  fields.string(QStringLiteral("accountID")),
                  fields.integer(QStringLiteral("bookingID")),
                  fields.string(QStringLiteral("artistName")),
                  fields.string(QStringLiteral("studioName")),
                  fields.string(QStringLiteral("sessionLabel")),
                  fields.list<QueuedFile>(QStringLiteral("files")),
                  fields.enumeration<UploadJobStatus>(QStringLiteral("status"), uploadJobStatusFromRaw),
                  fields.boolean(QStringLiteral("heldForPayment")),
                  fields.optionalString(QStringLiteral("errorMessage")),
                  fields.timestamp(QStringLiteral("createdAt")),
                  fields.timestamp(QStringLiteral("updatedAt"))};
    // A file is found by its id alone: a second one would take the first one's updates.
    if (!JSONValue::haveUniqueIDs(job.files)) {
        fields.fail(QStringLiteral("files"), QStringLiteral("two files with one id"));
    }
    return job;
}

} // namespace velbrook

#pragma once

#include "foundation/state/QueuedFile.h"

#include <QDateTime>
#include <QList>

namespace velbrook {

enum class UploadJobStatus { queued, uploading, delivered, failed };

QString rawValue(UploadJobStatus status);
std::optional<UploadJobStatus> uploadJobStatusFromRaw(const QString &raw);

// One delivery of files to one session.
struct UploadJob {
    QUuid id;
    QString accountID;
    qint64 bookingID = 0;
    QString artistName;
    QString studioName;
    QString sessionLabel;
    QList<QueuedFile> files;
    UploadJobStatus status = UploadJobStatus::queued;
    bool heldForPayment = false;
    std::optional<QString> errorMessage;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const UploadJob &) const = default;

    // Mean progress of the files (0 without files); not clamped.
    double overallProgress() const;

    QJsonObject toJson() const;
    static UploadJob fromJson(const QJsonObject &object);
};

} // namespace velbrook

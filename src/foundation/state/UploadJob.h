#pragma once

#include "foundation/base/JSONTextWriter.h"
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

    // The state file's form; refuses what would not read back (see JSONTextWriter).
    void writeJson(JSONTextWriter &writer) const;
    // From a QJsonObject or a JSONTape::Object.
    template <typename Object>
    static UploadJob fromJson(const Object &object);
};

} // namespace velbrook

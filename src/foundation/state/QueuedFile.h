#pragma once

#include "foundation/api/PreparedUpload.h"

#include <QUuid>

namespace velbrook {

enum class QueuedFileStatus { queued, preparing, uploading, confirming, delivered, failed };

QString rawValue(QueuedFileStatus status);
std::optional<QueuedFileStatus> queuedFileStatusFromRaw(const QString &raw);

// One file of an upload job.
struct QueuedFile {
    QUuid id;
    QString originalName;
    // "<JOB UUID>/<FILE UUID>-<safe name>", relative to the "UploadQueue" folder.
    QString stagedRelativePath;
    qint64 size = 0;
    QueuedFileStatus status = QueuedFileStatus::queued;
    double progress = 0;
    std::optional<PreparedUpload> preparedUpload;
    std::optional<QString> errorMessage;

    bool operator==(const QueuedFile &) const = default;

    QJsonObject toJson() const;
    static QueuedFile fromJson(const QJsonObject &object);
};

} // namespace velbrook

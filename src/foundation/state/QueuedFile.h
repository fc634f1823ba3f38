#pragma once

#include "foundation/base/JSONTextWriter.h"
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

    // The state file's form; refuses what would not read back (see JSONTextWriter).
    void writeJson(JSONTextWriter &writer) const;
    // From a QJsonObject or a JSONTape::Object.
    template <typename Object>
    static QueuedFile fromJson(const Object &object);
};

} // namespace velbrook

#pragma once

#include "foundation/base/CancellationToken.h"
#include "share_extension/IntakeSource.h"
#include "share_extension/ValidatedFile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>

#include <memory>
#include <optional>

namespace velbrook {

class SharedStore;

// Turns the items handed to the share tool into validated private copies in the share
// request's own folder of the shared container, and owns the two naming rules that
// staging reuses. Failures are VelbrookError (validation, with a message that begins
// with the file's display name), the file system's std::system_error, or
// CancellationError.
class ShareIntake {
public:
    struct SizeLimit {
        qint64 bytes;
        QString label;
    };

    // Lower-case: the file-type table's extensions.
    static const QSet<QString> &supportedExtensions();
    // Nothing for an extension that is not supported; any letter case.
    static std::optional<SizeLimit> sizeLimit(const QString &extension);

    // One validated copy per item, in item order, in the folder of `shareID`. The items
    // are read one after another; the first failure removes the folder and ends the
    // intake, so no partial list is ever returned. Cancellation is noticed between
    // items and, by the copy itself, between two reads of an item. The copies are made
    // on a worker thread; the store is used from the calling thread only.
    static QCoro::Task<QList<ValidatedFile>> loadFiles(QList<std::shared_ptr<IntakeSource>> items,
                                                       QUuid shareID, SharedStore &store,
                                                       std::shared_ptr<CancellationToken> cancellation);

    // The first identifier that is audio, an image, a PDF, a ZIP archive, a video or
    // data (in the items' own order); else the first identifier; nothing for none.
    static std::optional<QString> preferredType(const QStringList &typeIdentifiers);

    // Checks a private copy: supported extension (from the display name, or the copy's
    // own name without one), a regular file, not empty, within its size limit.
    static ValidatedFile validate(const QUrl &url, const std::optional<QString> &displayName = std::nullopt);

    // The name people see: the last path component without control and format
    // characters, trimmed, "Session file" when nothing is left, at most 220 characters.
    static QString cleanDisplayName(const QString &text);

    // A file-system-safe name made from the display name: letters, marks, numbers, ".",
    // "_" and "-" only, never ".." or a leading dot, at most 160 characters with a short
    // extension kept; it fits a file name beside a UUID and "-".
    static QString storageFileName(const QString &text);
};

} // namespace velbrook

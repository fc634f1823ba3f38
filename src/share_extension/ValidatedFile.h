#pragma once

#include <QMimeType>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace velbrook {

// One shared file that passed validation, held as a private copy in its share folder.
struct ValidatedFile {
    // New for every file; the staged file and its queued record keep it.
    QUuid id;
    QString displayName;
    // The private copy.
    QUrl url;
    qint64 size = 0;
    QMimeType contentType;

    bool operator==(const ValidatedFile &) const = default;
};

} // namespace velbrook

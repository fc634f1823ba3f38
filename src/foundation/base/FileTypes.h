#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace velbrook {

// The one table of session file types: lower-case extension -> content type.
// Uploads take their content type from it; the share tool checks shared files
// against the same extensions.
class FileTypes {
public:
    struct Entry {
        QString extension;
        QString contentType;
    };

    static const QList<Entry> &table();

    // The text after the last "." of the path's last component; empty when none.
    static QString pathExtension(const QString &path);

    // Any letter case; nothing for an extension that is not in the table.
    static std::optional<QString> contentType(const QString &extension);

    // Throws VelbrookError::validation for an extension that is not in the table.
    static QString mimeType(const QString &path);
};

} // namespace velbrook

/*
 * Maps file extensions to content types through one fixed table. mimeType() takes the extension
 * from a path, looks it up ignoring case, and throws a validation error when the extension is not
 * in the table.
 */
#include "foundation/base/FileTypes.h"

#include "foundation/base/VelbrookError.h"

namespace velbrook {

const QList<FileTypes::Entry> &FileTypes::table()
{
    // Built once on first use. Several extensions may share one content type (wav and wave), and
    // lookup returns the first matching entry in list order.
    static const QList<Entry> entries{
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("wave"), QStringLiteral("audio/wav")},
        {QStringLiteral("aif"), QStringLiteral("audio/aiff")},
        {QStringLiteral("aiff"), QStringLiteral("audio/aiff")},
        {QStringLiteral("flac"), QStringLiteral("audio/flac")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("heif"), QStringLiteral("image/heif")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
    };
    return entries;
}

QString FileTypes::pathExtension(const QString &path)
{
    QString name = path;
    // Trailing slashes are stripped first, so "a/b.wav/" still gives "wav". Only the last
    // component is then kept, so a dot in a folder name, as in "a.d/file", gives an empty
    // extension.
    while (name.endsWith(QLatin1Char('/'))) {
        name.chop(1);
    }
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Example: "x.tar.gz" gives "gz", ".wav" gives "wav" (a leading dot counts), and "file." gives
    // an empty string.
    return dot < 0 ? QString() : name.mid(dot + 1);
}

std::optional<QString> FileTypes::contentType(const QString &extension)
{
    // Lower-casing matches the table's lower-case keys, so "WAV" finds audio/wav.
    const QString key = extension.toLower();
    for (const Entry &entry : table()) {
        if (entry.extension == key) {
            return entry.contentType;
        }
    }
    return std::nullopt;
}

QString FileTypes::mimeType(const QString &path)
{
    const auto type = contentType(pathExtension(path));
    if (!type) {
        throw VelbrookError::validation(QStringLiteral("That session file type is not supported."));
    }
    return *type;
}

} // namespace velbrook

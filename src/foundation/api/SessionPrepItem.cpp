/*
 * Describes one shared prep item and derives what the screen needs from it: the file id for
 * previews, a link address that passes its checks, a save-dialog file name and a one-line detail.
 * The file name passes through the helpers in a fixed order: last path component, cleaning,
 * trimming of spaces and dots, then an extension from the format when the name lacks it. JSON
 * conversion keeps the optional members optional.
 */
#include "foundation/api/SessionPrepItem.h"

#include "foundation/base/ByteCountFormatter.h"
#include "foundation/base/JSONCoding.h"

namespace velbrook {

namespace {

bool isControlOrFormat(char32_t codePoint)
{
    // Categories Cc and Cf, such as a newline or a zero-width joiner.
    const QChar::Category category = QChar::category(codePoint);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// Control and format characters removed, ":" and "/" made "_": nothing that a save
// dialog or the file system would read as structure.
QString cleaned(const QString &text)
{
    QString result;
    // Walking code points rather than UTF-16 units keeps surrogate pairs whole, so an emoji
    // survives intact; "a:b/c" becomes "a_b_c".
    for (char32_t codePoint : text.toUcs4()) {
        if (isControlOrFormat(codePoint)) {
            continue;
        }
        if (codePoint == U':' || codePoint == U'/') {
            codePoint = U'_';
        }
        result.append(QString::fromUcs4(&codePoint, 1));
    }
    return result;
}

QString lastPathComponent(const QString &path)
{
    // Empty parts are skipped, so "stems/vox.wav/" gives "vox.wav" and "/" or "" gives an empty
    // string.
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    return components.isEmpty() ? QString() : components.last();
}

bool isTrimmed(QChar c)
{
    return c.isSpace() || c == u'.';
}

QString trimmedOfSpaceAndDots(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // " ..mix. " becomes "mix"; a text of only dots or spaces becomes empty.
    while (begin < end && isTrimmed(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isTrimmed(text.at(end - 1))) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

QString pathExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // The text after the last dot: "a.b.wav" gives "wav", "mix." gives "", and a name without a
    // dot gives an empty string.
    return dot < 0 ? QString() : name.sliced(dot + 1);
}

} // namespace

QString rawValue(SessionPrepItem::Kind kind)
{
    // Any value other than file writes "link".
    return kind == SessionPrepItem::Kind::file ? QStringLiteral("file") : QStringLiteral("link");
}

std::optional<SessionPrepItem::Kind> sessionPrepItemKindFromRaw(const QString &raw)
{
    if (raw == u"file") {
        return SessionPrepItem::Kind::file;
    }
    if (raw == u"link") {
        return SessionPrepItem::Kind::link;
    }
    return std::nullopt;
}

QString SessionPrepItem::previewFileID() const
{
    // An id of 12 gives "prep:12".
    return QStringLiteral("prep:") + QString::number(id);
}

std::optional<QUrl> SessionPrepItem::externalURL() const
{
    // A file item, or a link without a url, has no external address.
    if (kind != Kind::link || !url) {
        return std::nullopt;
    }
    // The scheme is compared lower-cased: "HTTPS" passes, "mailto" or "ftp" does not.
    const QString scheme = url->scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        return std::nullopt;
    }
    if (url->host().isEmpty() || !url->userName().isEmpty() || !url->password().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

QString SessionPrepItem::suggestedFileName() const
{
    // Splitting on "/" must come before cleaning, which turns "/" into "_": "stems/Vocal" gives
    // "Vocal", not "stems_Vocal". A name that empties out, such as "...", becomes "Session prep 7"
    // for id 7.
    QString fileName = trimmedOfSpaceAndDots(cleaned(lastPathComponent(name)));
    if (fileName.isEmpty()) {
        fileName = QStringLiteral("Session prep ") + QString::number(id);
    }
    // The format "File" adds no extension, and a name already ending in the format, compared
    // without case, keeps its own: "Vocal" with "WAV" becomes "Vocal.wav", while "mix.WAV" with
    // "wav" stays as it is.
    if (format && *format != u"File" && pathExtension(fileName).compare(*format, Qt::CaseInsensitive) != 0) {
        const QString extension = cleaned(format->toLower());
        // An empty format would only leave a trailing dot.
        if (!extension.isEmpty()) {
            fileName += u'.' + extension;
        }
    }
    return fileName;
}

QString SessionPrepItem::detailText(const QLocale &locale) const
{
    QStringList parts;
    if (format) {
        parts.append(*format);
    }
    // A size of 0 or less is left out, so only the format shows; with neither part the result is
    // empty.
    if (size && *size >= 1) {
        parts.append(ByteCountFormatter::fileString(*size, locale));
    }
    return parts.join(QStringLiteral(" · "));
}

QJsonObject SessionPrepItem::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id}, {QStringLiteral("kind"), rawValue(kind)}, {QStringLiteral("name"), name}};
    // The five optional members go through putOptional; id, kind and name are always written, kind
    // as "file" or "link".
    JSONValue::putOptional(object, QStringLiteral("format"), format);
    JSONValue::putOptional(object, QStringLiteral("size"), size);
    JSONValue::putOptional(object, QStringLiteral("canPreview"), canPreview);
    JSONValue::putOptional(object, QStringLiteral("source"), source);
    JSONValue::putOptional(object, QStringLiteral("url"), url);
    return object;
}

SessionPrepItem SessionPrepItem::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("SessionPrepItem"));
    // Braces follow member order id through url; kind is mapped through sessionPrepItemKindFromRaw
    // and size is read through optionalCount.
    return {fields.integer(QStringLiteral("id")),
            fields.enumeration<Kind>(QStringLiteral("kind"), sessionPrepItemKindFromRaw),
            fields.string(QStringLiteral("name")),
            fields.optionalString(QStringLiteral("format")),
            fields.optionalCount(QStringLiteral("size")),
            fields.optionalBoolean(QStringLiteral("canPreview")),
            fields.optionalString(QStringLiteral("source")),
            fields.optionalUrl(QStringLiteral("url"))};
}

} // namespace velbrook

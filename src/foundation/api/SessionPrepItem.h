#pragma once

#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <optional>

namespace velbrook {

// One prep item the artist shared with a session: a file or a link.
struct SessionPrepItem {
    enum class Kind { file, link };

    qint64 id = 0;
    Kind kind = Kind::file;
    QString name;
    std::optional<QString> format;
    std::optional<qint64> size;
    std::optional<bool> canPreview;
    std::optional<QString> source;
    std::optional<QUrl> url;

    bool operator==(const SessionPrepItem &) const = default;

    // "prep:" and the id: the file id under which previews and downloads ask for it.
    QString previewFileID() const;
    // The link's address when it is safe to open: a link item, http(s), a host, no credentials.
    std::optional<QUrl> externalURL() const;
    // A bare file name for the save dialog: never empty, never a "/" or a control character.
    QString suggestedFileName() const;
    // "WAV · 48.2 MB", or the parts that exist.
    QString detailText(const QLocale &locale = QLocale()) const;

    QJsonObject toJson() const;
    static SessionPrepItem fromJson(const QJsonObject &object);
};

QString rawValue(SessionPrepItem::Kind kind);
std::optional<SessionPrepItem::Kind> sessionPrepItemKindFromRaw(const QString &raw);

} // namespace velbrook

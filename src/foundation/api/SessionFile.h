#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velbrook {

// One file already delivered to a session.
struct SessionFile {
    // Whether the artist can reach the delivered files.
    enum class ArtistAccess { available, waitingForPayment, artistNotLinked };

    QString id;
    QString name;
    // Format label, as a rule the extension; compared without regard to case.
    QString format;
    qint64 size = 0;
    // ISO 8601 text, parsed only for display.
    std::optional<QString> uploadedAt;
    ArtistAccess artistAccess = ArtistAccess::available;
    std::optional<bool> canPreview;

    bool operator==(const SessionFile &) const = default;

    QString symbolName() const;
    // The service's verdict when it gave one, else whether the format is playable audio.
    bool isPreviewable() const;

    QJsonObject toJson() const;
    static SessionFile fromJson(const QJsonObject &object);
};

QString rawValue(SessionFile::ArtistAccess access);
std::optional<SessionFile::ArtistAccess> artistAccessFromRaw(const QString &raw);

} // namespace velbrook

#pragma once

#include "foundation/base/Clock.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace velbrook {

// A short-lived signed address of one file's audio, for a preview or a prep download.
struct SessionAudioPreviewLink {
    qint64 bookingId = 0;
    QString fileId;
    // The address exactly as received: its scheme is checked on this text, because
    // QUrl lower-cases schemes.
    QString urlText;
    // ISO 8601 text, with or without fractional seconds.
    QString expiresAt;

    bool operator==(const SessionAudioPreviewLink &) const = default;

    QUrl url() const;

    // Issued for this booking and file, https (or http to this machine), a host, no
    // user or password, and an expiry strictly after now.
    bool isUsable(qint64 bookingID, const QString &fileID, const Clock &clock = Clock::system()) const;

    static SessionAudioPreviewLink fromJson(const QJsonObject &object);
};

} // namespace velbrook

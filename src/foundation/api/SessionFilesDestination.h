#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUrl>

namespace velbrook {

// Which account's session the files screen shows.
struct SessionFilesDestination {
    QString accountID;
    qint64 bookingID = 0;

    bool operator==(const SessionFilesDestination &) const = default;
};

size_t qHash(const SessionFilesDestination &destination, size_t seed = 0);

// The session's page in the web app, on the built-in site root (not the configured API base).
QUrl sessionWebURL(qint64 bookingID);

} // namespace velbrook

/*
 * Hashes a files-screen destination and builds the web address of a session's page. The hash
 * combines both fields, the same ones the defaulted == compares, so equal destinations hash alike
 * as QHash or QSet keys.
 */
#include "foundation/api/SessionFilesDestination.h"

#include "foundation/base/VelbrookConfiguration.h"

#include <QUrlQuery>

namespace velbrook {

size_t qHash(const SessionFilesDestination &destination, size_t seed)
{
    return qHashMulti(seed, destination.accountID, destination.bookingID);
}

QUrl sessionWebURL(qint64 bookingID)
{
    QUrl url = VelbrookConfiguration::defaultAPIBaseURL();
    QString path = url.path();
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    // A base path "/v1" becomes "/v1/app" and an empty path becomes "/app", since a slash is added
    // only when missing.
    url.setPath(path + QStringLiteral("app"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("tab"), QStringLiteral("sessions"));
    query.addQueryItem(QStringLiteral("booking"), QString::number(bookingID));
    query.addQueryItem(QStringLiteral("workspace"), QStringLiteral("engineer"));
    // setQuery replaces any query the base carried; booking 42 gives
    // "tab=sessions&booking=42&workspace=engineer".
    url.setQuery(query);
    return url;
}

} // namespace velbrook

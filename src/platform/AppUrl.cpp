#include "platform/AppUrl.h"

namespace velbrook {

std::optional<QUrl> AppUrl::parse(const QString &raw)
{
    const QString prefix = scheme() + QLatin1Char(':');
    if (!raw.startsWith(prefix)) {
        return std::nullopt;
    }
    const QUrl url(raw, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != scheme() || !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    // An empty user info ("velbrook-mac://@host") leaves no trace in QUrl's accessors.
    const QString rest = raw.mid(prefix.size());
    if (rest.startsWith(QLatin1String("//"))) {
        for (qsizetype i = 2; i < rest.size() && !QStringLiteral("/?#").contains(rest.at(i)); ++i) {
            if (rest.at(i) == QLatin1Char('@')) {
                return std::nullopt;
            }
        }
    }
    return url;
}

bool AppUrl::isWebSignInCallback(const QUrl &url)
{
    return url.scheme() == scheme() && url.host() == QLatin1String("oauth") &&
           url.path() == QLatin1String("/callback");
}

} // namespace velbrook

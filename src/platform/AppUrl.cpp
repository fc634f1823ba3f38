#include "platform/AppUrl.h"

namespace velbrook {

namespace {

// What follows "velbrook-mac:" up to the path, query or fragment, when it starts with "//".
std::optional<QString> authority(const QString &raw)
{
    const QString rest = raw.mid(AppUrl::scheme().size() + 1);
    if (!rest.startsWith(QLatin1String("//"))) {
        return std::nullopt;
    }
    qsizetype end = 2;
    while (end < rest.size() && !QStringLiteral("/?#").contains(rest.at(end))) {
        ++end;
    }
    return rest.mid(2, end - 2);
}

} // namespace

std::optional<AppUrl> AppUrl::parse(const QString &raw)
{
    if (!raw.startsWith(scheme() + QLatin1Char(':'))) {
        return std::nullopt;
    }
    const QUrl url(raw, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != scheme() || !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    // An empty user info ("velbrook-mac://@host") leaves no trace in QUrl's accessors.
    if (authority(raw).value_or(QString()).contains(QLatin1Char('@'))) {
        return std::nullopt;
    }
    return AppUrl(raw, url);
}

QString AppUrl::host() const
{
    return authority(m_text).value_or(QString());
}

bool AppUrl::isWebSignInCallback() const
{
    return m_url.host() == QLatin1String("oauth") && m_url.path() == QLatin1String("/callback");
}

} // namespace velbrook

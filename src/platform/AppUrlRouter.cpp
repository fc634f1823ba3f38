#include "platform/AppUrlRouter.h"

#include "platform/AppUrl.h"
#include "platform/HandoffLogging.h"

namespace velbrook {

AppUrlRouter::AppUrlRouter(QObject *parent) : QObject(parent)
{}

void AppUrlRouter::setWebSignInHandler(QObject *context, std::function<void(const QUrl &)> handler)
{
    m_webSignInContext = context;
    m_webSignInHandler = std::move(handler);
}

void AppUrlRouter::clearWebSignInHandler()
{
    m_webSignInContext.clear();
    m_webSignInHandler = nullptr;
}

bool AppUrlRouter::hasWebSignInHandler() const
{
    return m_webSignInContext && m_webSignInHandler;
}

void AppUrlRouter::route(const QUrl &url)
{
    if (AppUrl::isWebSignInCallback(url)) {
        if (!hasWebSignInHandler()) {
            qCInfo(lcHandoff) << "dropped a sign-in callback: no web sign-in is open";
            return;
        }
        // A copy: the handler may clear itself while it runs.
        const auto handler = m_webSignInHandler;
        handler(url);
        return;
    }
    emit urlOpened(url);
}

bool AppUrlRouter::routeRaw(const QString &raw)
{
    const std::optional<QUrl> url = AppUrl::parse(raw);
    if (!url) {
        qCInfo(lcHandoff) << "dropped a malformed app URL";
        return false;
    }
    route(*url);
    return true;
}

} // namespace velbrook

#include "platform/AppUrlRouter.h"

#include "platform/HandoffLogging.h"

namespace velbrook {

AppUrlRouter::AppUrlRouter(QObject *parent) : QObject(parent)
{}

void AppUrlRouter::setWebSignInHandler(QObject *context, std::function<void(const AppUrl &)> handler)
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

void AppUrlRouter::route(const AppUrl &url)
{
    if (url.isWebSignInCallback() && hasWebSignInHandler()) {
        // A copy: the handler may clear itself while it runs.
        const auto handler = m_webSignInHandler;
        handler(url);
        return;
    }
    // With no sign-in open it is an app URL like any other: it brings the app forward.
    emit urlOpened(url);
}

bool AppUrlRouter::routeRaw(const QString &raw)
{
    const std::optional<AppUrl> url = AppUrl::parse(raw);
    if (!url) {
        qCInfo(lcHandoff) << "dropped a malformed app URL";
        return false;
    }
    route(*url);
    return true;
}

void AppUrlRouter::requestShow()
{
    emit showRequested();
}

} // namespace velbrook

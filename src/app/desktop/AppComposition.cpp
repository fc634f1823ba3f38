#include "app/desktop/AppComposition.h"

#include "app/desktop/MainWindow.h"
#include "app/desktop/RootViewFactory.h"
#include "app/desktop/VelbrookAppDelegate.h"
#include "client/OAuthWebSession.h"
#include "platform/AppUrl.h"
#include "platform/AppUrlRouter.h"

#include <utility>

namespace velbrook {

AppComposition::AppComposition(Services services, AppUrlRouter &router, std::optional<QString> launchURL,
                               QObject *parent)
    : QObject(parent), m_router(router), m_delegate(std::make_unique<VelbrookAppDelegate>(services.tray)),
      m_webSession(std::make_unique<OAuthWebSession>(router, services.browser)),
      m_model(std::make_unique<AppModel>(services.store, services.client, services.processor, *m_webSession,
                                         services.notifications, std::move(services.modelOptions))),
      m_window(std::make_unique<MainWindow>(services.browser, makeRootView(*m_model, services.browser)))
{
    // After the showing has finished, so that URLs handled at the first one find the
    // window on screen when they bring it forward.
    connect(m_window.get(), &MainWindow::shown, this, &AppComposition::windowShown, Qt::QueuedConnection);
    connect(m_window.get(), &MainWindow::quitRequested, this, &AppComposition::quitRequested);
    connect(m_model.get(), &AppModel::activationRequested, m_window.get(), &MainWindow::bringForward);
    connect(m_delegate.get(), &VelbrookAppDelegate::openMainWindowRequested, m_window.get(),
            &MainWindow::bringForward);
    connect(m_delegate.get(), &VelbrookAppDelegate::quitRequested, this, &AppComposition::quitRequested);

    m_holdingURLs = connect(&m_router, &AppUrlRouter::urlOpened, this, [this](const QUrl &url) {
        m_heldURLs.append(url);
    });
    if (launchURL) {
        m_router.routeRaw(*launchURL);
    }
}

AppComposition::~AppComposition()
{
    // The views (the tray's panel, the window's content) go before the model they show.
    m_delegate.reset();
    m_window.reset();
}

std::optional<QString> AppComposition::launchURL(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (AppUrl::parse(arguments.at(i))) {
            return arguments.at(i);
        }
    }
    return std::nullopt;
}

void AppComposition::windowShown()
{
    if (!m_started) {
        m_started = true;
        // The start locks the protected accounts before it first waits (on the network):
        // the held URLs are handled from then on, without waiting for the session list.
        m_model->start();
        disconnect(m_holdingURLs);
        m_model->listenTo(m_router);
        for (const QUrl &url : std::exchange(m_heldURLs, {})) {
            m_model->handleOpenURL(url);
        }
    }
    m_delegate->installMenuBarItem(*m_model);
}

} // namespace velbrook

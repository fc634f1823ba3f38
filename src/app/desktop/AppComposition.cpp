#include "app/desktop/AppComposition.h"

#include "app/desktop/MainWindowCommands.h"
#include "app/desktop/VelbrookAppDelegate.h"
#include "app/shell/RootView.h"
#include "app/shell/ScreenContext.h"
#include "app/views/deliveries/DeliveriesView.h"
#include "app/views/home/EngineerHomeView.h"
#include "app/views/studio/StudioDeviceView.h"
#include "client/OAuthWebSession.h"
#include "platform/AppUrl.h"
#include "platform/AppUrlRouter.h"
#include "ui_kit/AvatarPictureLoader.h"

#include <utility>

namespace velbrook {

namespace {
// The screens that exist so far; the others stay titled empty pages.
ScreenFactory appScreens()
{
    ScreenFactory screens = ScreenFactory::placeholders();
    screens.home = [](const ScreenContext &context) {
        return new EngineerHomeView(
            context.model, &context.pictures,
            {context.addEngineer, context.unlockEngineer, context.openSession, context.openDelivery});
    };
    screens.deliveries = [](const ScreenContext &context) {
        return new DeliveriesView(context.model, context.openDelivery);
    };
    screens.studio = [](const ScreenContext &context) {
        return new StudioDeviceView(context.model, context.sheets, context.browser, &context.pictures,
                                    {context.addStudioOwner, context.addRosterEngineer});
    };
    return screens;
}
} // namespace

AppComposition::AppComposition(Services services, AppUrlRouter &router, std::optional<QString> launchURL,
                               QObject *parent)
    : QObject(parent), m_router(router), m_delegate(std::make_unique<VelbrookAppDelegate>(services.tray)),
      m_webSession(std::make_unique<OAuthWebSession>(router, services.browser)),
      m_model(std::make_unique<AppModel>(services.store, services.client, services.processor, *m_webSession,
                                         services.notifications, std::move(services.modelOptions))),
      m_pictures(std::make_unique<AvatarPictureLoader>(m_pictureNetwork)),
      m_window(std::make_unique<RootView>(*m_model, services.browser, *m_pictures, appScreens())),
      m_commands(new MainWindowCommands(*m_window, services.browser))
{
    connect(m_commands, &MainWindowCommands::shown, this, &AppComposition::windowShown);
    connect(m_commands, &MainWindowCommands::quitRequested, this, &AppComposition::quitRequested);
    connect(m_model.get(), &AppModel::activationRequested, m_commands, &MainWindowCommands::bringForward);
    connect(m_delegate.get(), &VelbrookAppDelegate::openMainWindowRequested, m_commands,
            &MainWindowCommands::bringForward);
    connect(m_delegate.get(), &VelbrookAppDelegate::quitRequested, this, &AppComposition::quitRequested);

    m_holdingURLs = connect(&m_router, &AppUrlRouter::urlOpened, this, [this](const AppUrl &url) {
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
        // The root view has started the model in this showing; a start runs once per model,
        // and calling it here keeps the order whatever the window does. The start locks
        // the protected accounts before it first waits (on the network): the held URLs are
        // handled from then on, without waiting for the session list.
        m_model->start();
        disconnect(m_holdingURLs);
        m_model->listenTo(m_router);
        for (const AppUrl &url : std::exchange(m_heldURLs, {})) {
            m_model->handleOpenURL(url);
        }
    }
    m_delegate->installMenuBarItem(*m_model);
}

} // namespace velbrook

#include "app/desktop/AppComposition.h"

#include "app/desktop/MainWindowCommands.h"
#include "app/desktop/VelbrookAppDelegate.h"
#include "app/session_files/audio/NativeAudioPreviewEngine.h"
#include "app/session_files/model/VelbrookClientSessionFiles.h"
#include "app/session_files/views/ArtistLinkOpener.h"
#include "app/session_files/views/ScenePhaseSource.h"
#include "app/session_files/views/SessionFilesView.h"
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
// What a session files screen needs beyond the window's context; it all outlives the window.
struct SessionFilesServices {
    VelbrookClientSessionFiles &files;
    UrlOpener &artistLinks;
    ScenePhaseSource &scenePhase;
    const Clock &clock;
};

ScreenFactory appScreens(SessionFilesServices sessionFiles)
{
    ScreenFactory screens;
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
    screens.sessionFiles = [sessionFiles](const ScreenContext &context,
                                          const SessionFilesDestination &destination,
                                          std::function<void()> goBack) {
        SessionFilesView::Services services{sessionFiles.files, sessionFiles.files, sessionFiles.files,
                                            sessionFiles.files, context.browser,    sessionFiles.artistLinks};
        services.pictures = &context.pictures;
        services.scenePhase = &sessionFiles.scenePhase;
        services.makeEngine = [] {
            return std::make_unique<NativeAudioPreviewEngine>();
        };
        services.clock = &sessionFiles.clock;
        services.sheets = &context.sheets;
        return new SessionFilesView(context.model, destination, std::move(goBack), services);
    };
    return screens;
}
} // namespace

AppComposition::AppComposition(Services services, AppUrlRouter &router, std::optional<QString> launchURL,
                               QObject *parent)
    : QObject(parent), m_router(router), m_clock(*services.modelOptions.clock),
      m_delegate(std::make_unique<VelbrookAppDelegate>(services.tray)),
      m_webSession(std::make_unique<OAuthWebSession>(router, services.browser)),
      m_model(std::make_unique<AppModel>(services.store, services.client, services.processor, *m_webSession,
                                         services.notifications, std::move(services.modelOptions))),
      m_pictures(std::make_unique<AvatarPictureLoader>(m_pictureNetwork)),
      m_sessionFiles(std::make_unique<VelbrookClientSessionFiles>(services.client)),
      m_artistLinks(std::make_unique<ArtistLinkOpener>()), m_scenePhase(std::make_unique<ScenePhaseSource>()),
      m_window(
          std::make_unique<RootView>(*m_model, services.browser, *m_pictures,
                                     appScreens({*m_sessionFiles, *m_artistLinks, *m_scenePhase, m_clock}))),
      m_commands(new MainWindowCommands(*m_window, services.browser))
{
    connect(m_commands, &MainWindowCommands::shown, this, &AppComposition::windowShown);
    connect(m_commands, &MainWindowCommands::quitRequested, this, &AppComposition::quitRequested);
    connect(m_model.get(), &AppModel::activationRequested, m_commands, &MainWindowCommands::bringForward);
    connect(m_delegate.get(), &VelbrookAppDelegate::openMainWindowRequested, m_commands,
            &MainWindowCommands::bringForward);
    connect(m_delegate.get(), &VelbrookAppDelegate::quitRequested, this, &AppComposition::quitRequested);
    // A second start without a URL: the window comes forward on the page it shows.
    connect(&m_router, &AppUrlRouter::showRequested, m_commands, &MainWindowCommands::bringForward);

    m_holdingURLs = connect(&m_router, &AppUrlRouter::urlOpened, this,
                            [this](const AppUrl &url) { m_heldURLs.append(url); });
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
        // The window exists on screen from its first showing; hiding or minimising it is
        // the app going to the background.
        m_scenePhase->watch(m_window->windowHandle());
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

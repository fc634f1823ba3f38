#pragma once

#include "app/model/AppModel.h"
#include "foundation/base/Clock.h"
#include "platform/AppUrl.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace velbrook {

class AppUrlRouter;
class ArtistLinkOpener;
class AvatarPictureLoader;
class MainWindowCommands;
class NotificationCenter;
class OAuthWebSession;
class RootView;
class ScenePhaseSource;
class SharedStore;
class TrayHost;
class UploadQueueRunner;
class UrlOpener;
class VelbrookAppDelegate;
class VelbrookClient;
class VelbrookClientSessionFiles;

// The desktop app's object graph, wired in the order the app starts in: the application
// delegate, the model, the main window (the root view with the app's File menu and its
// screens, a session's files among them). main builds it once from the process's shared
// instances; tests build it from stand-ins.
//
// The model starts when the window first shows. App URLs that reach the router before
// then (the launch URL first, then those handed over by later processes, in arrival
// order) wait until the model's start has locked the protected accounts, so that no URL
// is handled against accounts that are still open from an earlier run.
class AppComposition final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppComposition)

public:
    // Every reference must outlive the composition.
    struct Services {
        SharedStore &store;
        VelbrookClient &client;
        UploadQueueRunner &processor;
        NotificationCenter &notifications;
        UrlOpener &browser;
        TrayHost &tray;
        AppModel::Options modelOptions = {};
    };

    // `router` must outlive the composition. `launchURL`, raw text from the command line,
    // is routed like any other URL when it is a well-formed app URL.
    AppComposition(Services services, AppUrlRouter &router, std::optional<QString> launchURL = std::nullopt,
                   QObject *parent = nullptr);
    ~AppComposition() override;

    AppModel &model() const { return *m_model; }
    RootView &window() const { return *m_window; }
    MainWindowCommands &commands() const { return *m_commands; }
    VelbrookAppDelegate &delegate() const { return *m_delegate; }

    // The first well-formed app URL among the arguments after the program's name.
    static std::optional<QString> launchURL(const QStringList &arguments);

signals:
    void quitRequested();

private:
    void windowShown();

    AppUrlRouter &m_router;
    const Clock &m_clock;
    std::unique_ptr<VelbrookAppDelegate> m_delegate;
    std::unique_ptr<OAuthWebSession> m_webSession;
    std::unique_ptr<AppModel> m_model;
    QNetworkAccessManager m_pictureNetwork;
    std::unique_ptr<AvatarPictureLoader> m_pictures;
    // What the session files screens borrow; they go with the window, before these.
    std::unique_ptr<VelbrookClientSessionFiles> m_sessionFiles;
    std::unique_ptr<ArtistLinkOpener> m_artistLinks;
    std::unique_ptr<ScenePhaseSource> m_scenePhase;
    std::unique_ptr<RootView> m_window;
    MainWindowCommands *m_commands;
    QMetaObject::Connection m_holdingURLs;
    QList<AppUrl> m_heldURLs;
    bool m_started = false;
};

} // namespace velbrook

#pragma once

#include "app/session_files/views/AudioPreviewButton.h"
#include "app/session_files/views/ScenePhaseSource.h"
#include "foundation/api/SessionFile.h"
#include "foundation/api/SessionFilesDestination.h"
#include "foundation/api/SessionFilesResponse.h"
#include "foundation/base/CancellationToken.h"
#include "foundation/base/Clock.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMessageBox;
class QToolButton;
class QVBoxLayout;

namespace velbrook {

class AppModel;
class AudioPreviewPlaying;
class AvatarPictureLoader;
class SessionAudioPreview;
class SessionAudioPreviewLoading;
class SessionFileBrowser;
class SessionFilesDeleting;
class SessionFilesLoading;
class UrlOpener;

// One session's files as one Engineer account sees them. Nothing of the session is
// loaded, shown, played or deleted unless the app's selected account is the
// destination's and is unlocked, asked afresh at every step; the moment that stops being
// true, or the screen goes, everything of the session it holds is dropped.
class SessionFilesView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionFilesView)

public:
    // The screen's way out to the service and the desktop; all outlive the screen.
    struct Services {
        SessionFilesLoading &loading;
        SessionFilesDeleting &deleting;
        SessionAudioPreviewLoading &previews;
        UrlOpener &browser;
        AvatarPictureLoader *pictures = nullptr;
        ScenePhaseSource *scenePhase = nullptr;
        std::function<std::unique_ptr<AudioPreviewPlaying>()> makeEngine = {};
        const Clock *clock = nullptr;
    };

    // One load: equal keys mean nothing new to load for.
    struct RefreshKey {
        SessionFilesDestination destination;
        int version = 0;
        QList<QUuid> deliveredFileIDs;
        bool operator==(const RefreshKey &) const = default;
    };

    // Without `goBack` the screen sits under a navigation bar of its own and shows no
    // back row.
    SessionFilesView(AppModel &model, SessionFilesDestination destination, std::function<void()> goBack,
                     Services services, QWidget *parent = nullptr);
    ~SessionFilesView() override;

    bool canViewFiles() const;
    RefreshKey refreshKey() const;
    void requestRefresh();
    void requestDeletion(const SessionFile &file);
    void confirmDeletion(const SessionFile &file);
    void openSessionOnWeb();
    void handleScenePhase(ScenePhase phase);
    void handleAccessChange(bool canView);
    void tearDown();

private:
    void tearDownSession();

public:
    void reconcile(const std::optional<SessionFilesResponse> &response);

    SessionFileBrowser &browser() const { return *m_browser; }
    SessionAudioPreview &preview() const { return *m_preview; }
    const std::optional<SessionFile> &pendingDeletion() const { return m_pendingDeletion; }
    int refreshVersion() const { return m_refreshVersion; }

private:
    void evaluate();
    void startLoad();
    void render();
    QWidget *buildState();
    QWidget *buildLoaded(const SessionFilesResponse &response);
    QWidget *buildDeletionBanner();
    AudioPreviewButton::Toggle toggleFor(const SessionFile &file);

    AppModel &m_model;
    SessionFilesDestination m_destination;
    std::function<void()> m_goBack;
    Services m_services;
    // Shared with the tasks they run, so a task that outlives the screen finds them still there.
    std::shared_ptr<SessionFileBrowser> m_browser;
    std::shared_ptr<SessionAudioPreview> m_preview;
    int m_refreshVersion = 0;
    std::optional<SessionFile> m_pendingDeletion;
    std::optional<RefreshKey> m_loadedKey;
    std::shared_ptr<CancellationToken> m_loadCancellation;
    bool m_lastCanView = false;
    bool m_tornDown = false;

    QToolButton *m_refreshButton;
    QToolButton *m_webButton;
    QVBoxLayout *m_content;
    QWidget *m_banner = nullptr;
    QWidget *m_state = nullptr;
    QPointer<QMessageBox> m_deletionAlert;
};

} // namespace velbrook

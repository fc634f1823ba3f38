#pragma once

#include "app/session_files/views/AudioPreviewButton.h"
#include "app/session_files/views/SavePanel.h"
#include "app/session_files/views/ScenePhaseSource.h"
#include "foundation/api/SessionFile.h"
#include "foundation/api/SessionFilesDestination.h"
#include "foundation/api/SessionFilesResponse.h"
#include "foundation/api/SessionPrepItem.h"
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
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace velbrook {

class AccountAvatar;
class AppModel;
class AudioPreviewPlaying;
class AvatarPictureLoader;
class DeliveredFilesSection;
class SessionAudioPreview;
class SessionAudioPreviewLoading;
class SessionFileBrowser;
class SessionFilesDeleting;
class SessionFilesLoading;
class SessionPrepDownloading;
class SessionPrepSection;
class SheetPresenter;
class UrlOpener;

// One session's files as one Engineer account sees them. Nothing of the session is
// loaded, shown, played, deleted or downloaded unless the app's selected account is the
// destination's and is unlocked, asked afresh at every step; the moment that stops being
// true, or the screen goes, everything of the session it holds is dropped.
//
// The screen builds its widgets once and updates them in place: the model reloads its state
// every second, and a menu, a held slider or the keyboard focus must survive that.
class SessionFilesView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionFilesView)

public:
    // The screen's way out to the service and the desktop; all outlive the screen and every
    // task it starts.
    struct Services {
        SessionFilesLoading &loading;
        SessionFilesDeleting &deleting;
        SessionAudioPreviewLoading &previews;
        SessionPrepDownloading &downloads;
        // The session's page in the web app.
        UrlOpener &browser;
        // Links the artist shared, which may be plain http.
        UrlOpener &artistLinks;
        AvatarPictureLoader *pictures = nullptr;
        ScenePhaseSource *scenePhase = nullptr;
        std::function<std::unique_ptr<AudioPreviewPlaying>()> makeEngine = {};
        // One new panel per download; the desktop's file dialog when not given.
        std::function<std::unique_ptr<SavePanel>()> makeSavePanel = {};
        const Clock *clock = nullptr;
        // The window's one sheet presenter; without one the screen presents its own sheets.
        SheetPresenter *sheets = nullptr;
    };

    // One load: equal keys mean nothing new to load for.
    struct RefreshKey {
        SessionFilesDestination destination;
        int version = 0;
        QList<QUuid> deliveredFileIDs;
        bool operator==(const RefreshKey &) const = default;
    };

    static QString downloadFailedTitle() { return QStringLiteral("Download couldn’t be saved"); }
    static QString downloadFailedFallback()
    {
        return QStringLiteral("Check your connection and the save location, then try again.");
    }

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
    void reconcile(const std::optional<SessionFilesResponse> &response);

    // Asks where to save the prep file, then saves it there; one download at a time.
    void download(const SessionPrepItem &item);
    // Closes the panel and stops the download; the download's task then clears its state.
    void cancelPrepDownload();
    // What the save panel offers for this item.
    static SavePanel::Settings savePanelSettings(const SessionPrepItem &item);

    SessionFileBrowser &browser() const { return *m_browser; }
    SessionAudioPreview &preview() const { return *m_preview; }
    const std::optional<SessionFile> &pendingDeletion() const { return m_pendingDeletion; }
    int refreshVersion() const { return m_refreshVersion; }
    const std::optional<qint64> &downloadingPrepID() const { return m_downloadingPrepID; }
    const std::optional<QString> &downloadError() const { return m_downloadError; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshActionIcons();
    void evaluate();
    void startLoad();
    void render();
    void tearDownSession();
    // None once the window's presenter has gone.
    SheetPresenter *sheets();
    void setDownloadError(std::optional<QString> message);
    void openInBrowser(UrlOpener &opener, const QUrl &page);
    void clearDownload(const std::shared_ptr<CancellationToken> &cancellation);
    QWidget *buildBanner();
    QWidget *buildLocked();
    QWidget *buildLoadError();
    QWidget *buildLoading();
    QWidget *buildLoaded();
    void presentLoaded(const SessionFilesResponse &response);
    AudioPreviewButton::Toggle toggleFor(const SessionFile &file);
    AudioPreviewButton::Toggle toggleFor(const SessionPrepItem &item);
    static QCoro::Task<> runPrepDownload(QPointer<SessionFilesView> screen, std::shared_ptr<SavePanel> panel,
                                         QPointer<QWidget> window, SessionPrepItem item,
                                         std::shared_ptr<CancellationToken> cancellation,
                                         SessionPrepDownloading *downloads, QString accountID,
                                         qint64 bookingID);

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
    // The prep download: the item, the panel while it is open, the task's cancellation
    // (the task itself runs detached), and the message of its alert.
    std::optional<qint64> m_downloadingPrepID;
    std::shared_ptr<SavePanel> m_savePanel;
    std::shared_ptr<CancellationToken> m_downloadCancellation;
    std::optional<QString> m_downloadError;

    QToolButton *m_refreshButton;
    QToolButton *m_webButton;
    QPushButton *m_backButton = nullptr;
    QWidget *m_banner;
    QLabel *m_bannerText;
    QWidget *m_locked;
    QWidget *m_loadError;
    QLabel *m_errorText;
    QWidget *m_loading;
    QWidget *m_loaded;
    AccountAvatar *m_avatar;
    QLabel *m_artist;
    QLabel *m_serviceLine;
    QLabel *m_schedule;
    SessionPrepSection *m_prep;
    DeliveredFilesSection *m_delivered;
    QPointer<SheetPresenter> m_windowSheets;
    std::unique_ptr<SheetPresenter> m_ownSheets;
    QPointer<QMessageBox> m_downloadAlert;
};

} // namespace velbrook

#pragma once

#include "app/model/AppRequestedRoute.h"
#include "app/model/OAuthUnlockRequest.h"
#include "app/model/SignInIntent.h"
#include "client/MacAuthenticationContext.h"
#include "foundation/base/CancellationToken.h"
#include "foundation/base/Clock.h"
#include "foundation/state/CompanionState.h"
#include "foundation/api/EligibleSession.h"
#include "foundation/api/OAuthProvider.h"
#include "foundation/store/QueueRunnerLock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velbrook {

class AppUrl;
class AppUrlRouter;
class NotificationCenter;
class OAuthWebSession;
class ScreenLockWatcher;
class SharedStore;
struct StudioRosterResponse;
class UploadQueueRunner;
class UserActivityFilter;
class VelbrookClient;

// The app's one central model, on the main thread. It shows the shared state as last
// read from the state file and never edits it itself: every change goes through the
// store, then the file is read again. Locking lives in the file too; the model only
// locks, extends and hides.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(velbrook::CompanionState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QList<velbrook::EligibleSession> sessions READ sessions NOTIFY sessionsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isProcessingUploads READ isProcessingUploads NOTIFY isProcessingUploadsChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY
                   errorMessageChanged)
    Q_PROPERTY(std::optional<QString> uploadsOffReason READ uploadsOffReason NOTIFY uploadsOffReasonChanged)
    Q_PROPERTY(
        std::optional<QString> selectedAccountID READ selectedAccountID NOTIFY selectedAccountIDChanged)
    Q_PROPERTY(std::optional<velbrook::SignInIntent> requestedSignInIntent READ requestedSignInIntent WRITE
                   setRequestedSignInIntent NOTIFY requestedSignInIntentChanged)
    Q_PROPERTY(std::optional<velbrook::AppRequestedRoute> requestedRoute READ requestedRoute WRITE
                   setRequestedRoute NOTIFY requestedRouteChanged)
    Q_PROPERTY(std::optional<velbrook::OAuthUnlockRequest> requestedOAuthUnlock READ requestedOAuthUnlock
                   NOTIFY requestedOAuthUnlockChanged)
    Q_PROPERTY(std::optional<velbrook::OAuthProvider> activeOAuthProvider READ activeOAuthProvider NOTIFY
                   activeOAuthProviderChanged)
    Q_PROPERTY(bool requiresMfa READ requiresMfa WRITE setRequiresMfa NOTIFY requiresMfaChanged)
    Q_PROPERTY(bool authenticationSheetOpen READ authenticationSheetOpen WRITE setAuthenticationSheetOpen
                   NOTIFY authenticationSheetOpenChanged)

public:
    // Input within this long of the last unlock extension extends nothing.
    static constexpr qint64 activityThrottleSeconds = 30;

    struct Options {
        const Clock *clock = &Clock::system();
        std::chrono::milliseconds lockPollInterval = std::chrono::seconds(1);
        std::chrono::milliseconds uploadRefreshInterval = std::chrono::milliseconds(750);
        // Builds the screen-lock watcher at start-up; by default on the real session and
        // system buses. Tests hand in one on a private bus.
        std::function<std::unique_ptr<ScreenLockWatcher>()> makeScreenLockWatcher;
        // Watch the application's input events (needs a running application).
        bool watchUserInput = true;
        // Where this process stands towards the upload passes over its container
        // (QueueRunnerLock): unless it runs them, it never starts a pass and says why
        // (uploadsOffReason).
        QueueRunnerLock::Standing queueRunner = QueueRunnerLock::Standing::held;
        // Asked on every lock poll while another process runs the passes
        // (QueueRunnerLock::tryAgain): once it answers `held`, the notice goes and the
        // waiting jobs are delivered here. None: the standing stays for good.
        std::function<QueueRunnerLock::Standing()> retakeQueueRunner;
    };

    // Every reference must outlive the model.
    AppModel(SharedStore &store, VelbrookClient &client, UploadQueueRunner &processor,
             OAuthWebSession &oauthSession, NotificationCenter &notifications, Options options,
             QObject *parent = nullptr);
    AppModel(SharedStore &store, VelbrookClient &client, UploadQueueRunner &processor,
             OAuthWebSession &oauthSession, NotificationCenter &notifications, QObject *parent = nullptr);
    ~AppModel() override;

    // --- Published values --------------------------------------------------------------
    // Each change signal fires only when its value changes. The requested… values are
    // requests to the views: the view that acts on one sets it back to none, so that the
    // same request made again is heard.

    const CompanionState &state() const { return m_state; }
    // The selected account's sessions; empty from the moment the selection moves until the
    // new account's list arrives.
    const QList<EligibleSession> &sessions() const { return m_sessions; }
    bool isLoading() const { return m_isLoading; }
    bool isProcessingUploads() const { return m_isProcessingUploads; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> message);
    // Why this window does not upload, for as long as it does not: a standing notice that
    // nothing the user does clears, unlike errorMessage (it goes only as this window takes
    // the uploads over), and that never takes errorMessage's place: a job that comes to
    // wait leaves whatever message is there as it is.
    const std::optional<QString> &uploadsOffReason() const { return m_uploadsOffReason; }
    const std::optional<QString> &selectedAccountID() const { return m_selectedAccountID; }
    const std::optional<SignInIntent> &requestedSignInIntent() const { return m_requestedSignInIntent; }
    void setRequestedSignInIntent(std::optional<SignInIntent> intent);
    const std::optional<AppRequestedRoute> &requestedRoute() const { return m_requestedRoute; }
    void setRequestedRoute(std::optional<AppRequestedRoute> route);
    const std::optional<OAuthUnlockRequest> &requestedOAuthUnlock() const { return m_requestedOAuthUnlock; }
    const std::optional<OAuthProvider> &activeOAuthProvider() const { return m_activeOAuthProvider; }
    bool requiresMfa() const { return m_requiresMfa; }
    void setRequiresMfa(bool required);
    bool authenticationSheetOpen() const { return m_authenticationSheetOpen; }
    void setAuthenticationSheetOpen(bool open);

    // The stored account the views show, as last read.
    std::optional<StoredAccount> selectedAccount() const;
    // The selected account's jobs in stored order; none while it is locked.
    QList<UploadJob> selectedAccountJobs() const;

    // --- State, start-up and locking ---------------------------------------------------

    // Runs once per model: locks protected accounts, reads the state, installs the input
    // watcher, the screen-lock watcher and the lock poll, loads sessions, starts a pass.
    QCoro::Task<> start();
    // Reads the state file and repairs the selection; a failed read keeps what is shown.
    QCoro::Task<> reloadState();
    QCoro::Task<> loadSessions(StoredAccount account);
    QCoro::Task<> lockProtectedAccounts();
    // Input activity: extends the selected account's unlock, at most once per throttle.
    QCoro::Task<> recordActivity();

    // --- Upload passes and app URLs ----------------------------------------------------

    // Starts a pass when a job waits and none runs.
    void processQueueIfNeeded();
    // Sends every app URL the router receives (but the callback of an open web sign-in) here.
    void listenTo(AppUrlRouter &router);
    void handleOpenURL(const AppUrl &url);

    // --- Sign-in, unlock and two-factor --------------------------------------------------
    // True when the account was authenticated and activated; otherwise the reason is in
    // errorMessage, or requiresMfa is raised. The web operations and verifyMfa refuse at
    // once (false, nothing changed) while isLoading is true.

    QCoro::Task<bool> signIn(QString email, QString password, SignInIntent intent);
    QCoro::Task<bool> signInWithOAuth(OAuthProvider provider, SignInIntent intent);
    QCoro::Task<bool> unlock(StoredAccount account, QString password);
    QCoro::Task<bool> unlockWithOAuth(StoredAccount account, OAuthProvider provider);
    QCoro::Task<bool> verifyMfa(QString code);
    QCoro::Task<> cancelPendingMfa();
    QCoro::Task<> handleOAuthUnlockRequest(OAuthUnlockRequest request);
    // Ends the browser sign-in or unlock in flight at once, with "Sign in was cancelled.",
    // for a sheet closed while it runs; nothing when none runs.
    void cancelWebSignIn();

    // What a new sign-in for `intent` must satisfy, and the role of its web sign-in.
    struct AuthenticationRequirements {
        MacOAuthRole role = MacOAuthRole::engineer;
        MacAuthenticationContext context;
    };
    AuthenticationRequirements authenticationContext(const SignInIntent &intent) const;
    // What the unlock of a stored account must satisfy.
    static AuthenticationRequirements unlockContext(const StoredAccount &account);

    // --- Account, Studio and delivery actions --------------------------------------------
    // Failures go to errorMessage; nothing is returned.

    QCoro::Task<> selectAccount(StoredAccount account);
    QCoro::Task<> enrollStudio(StoredAccount owner, qint64 studio);
    QCoro::Task<> refreshStudioRoster();
    QCoro::Task<> removeStudioEnrollment();
    QCoro::Task<> removeAccount(StoredAccount account);
    QCoro::Task<> retryJob(QUuid id);
    QCoro::Task<> removeJob(QUuid id);

    // Authenticated within the last 300 seconds (both ends included) and not locked.
    bool passesOwnerTest(const StoredAccount &account) const;
    // Whether the account needs an unlock now, by the model's clock: views ask here and
    // never read the time themselves.
    bool isLocked(const StoredAccount &account) const;

signals:
    void stateChanged();
    void sessionsChanged();
    void isLoadingChanged();
    void isProcessingUploadsChanged();
    void errorMessageChanged();
    void uploadsOffReasonChanged();
    void selectedAccountIDChanged();
    void requestedSignInIntentChanged();
    void requestedRouteChanged();
    void requestedOAuthUnlockChanged();
    void activeOAuthProviderChanged();
    void requiresMfaChanged();
    void authenticationSheetOpenChanged();

    // After every successful read of the state file, the lock poll's included. An unlock
    // that runs out changes no value (isLocked turns true as time passes), so views that
    // show locks ask isLocked again here: the poll reads within a lockPollInterval.
    void stateReloaded();
    // An app URL asks for the app to come to the front.
    void activationRequested();

private:
    // Every setter goes through here: the lock poll assigns every second and views redraw
    // on each signal, so a signal means a different value.
    template <typename T> void assign(T &member, T value, void (AppModel::*changed)())
    {
        if (member == value) {
            return;
        }
        member = std::move(value);
        emit(this->*changed)();
    }

    void setState(CompanionState state);
    void setSessions(QList<EligibleSession> sessions);
    void setIsLoading(bool loading);
    void setIsProcessingUploads(bool processing);
    void setUploadsOffReason(std::optional<QString> reason);
    void setSelectedAccountID(std::optional<QString> id);
    void setRequestedOAuthUnlock(std::optional<OAuthUnlockRequest> request);
    void setActiveOAuthProvider(std::optional<OAuthProvider> provider);

    // Runs one store operation; a failure puts its text on screen. True when it succeeded.
    bool tryStore(const std::function<void()> &operation);
    void showFailure(const std::exception_ptr &failure);

    // Whether a Studio action raises isLoading while it runs.
    enum class Loading { shown, hidden };
    // The frame of the Studio actions: the Studio's roster read live with the owner's
    // session, `change` made from it in the store, then the state read again. A failure of
    // either shows its text and skips the read.
    QCoro::Task<> changeStudio(QString ownerAccountID, qint64 studioID, Loading loading,
                               std::function<void(const StudioRosterResponse &)> change);

    void repairSelection();
    bool isUsableEngineer(const std::optional<StoredAccount> &account) const;
    void installWatchers();
    QCoro::Task<> pollLockState(std::shared_ptr<CancellationToken> stop);
    QCoro::Task<> runUploadPass(QSet<QUuid> pendingIDs, std::shared_ptr<CancellationToken> cancellation);
    QCoro::Task<> refreshWhileUploading(std::shared_ptr<CancellationToken> stop);
    QCoro::Task<> reloadThenProcessQueue();
    // Called with every state this process reads from the state file or writes to it.
    void noteWaitingJobs(const CompanionState &seen);
    void setQueueRunner(QueueRunnerLock::Standing standing);
    // While another process runs the passes: asks again, and delivers what waits once
    // this one may.
    void retakeQueueRunner();
    void handleReauthenticationURL(const QUrl &url);

    enum class AuthenticationKind { passwordSignIn, webSignIn, passwordUnlock, webUnlock, codeVerification };
    // The start of the common frame; false when a guarded operation is refused.
    bool beginAuthentication(AuthenticationKind kind, std::optional<OAuthProvider> provider);
    bool finishAuthentication(AuthenticationKind kind, const std::exception_ptr &failure);
    // The frame every sign-in, unlock and code check runs in: the guard, the work (only
    // started once the guard let it through), activation of the account, the outcome.
    QCoro::Task<bool> authenticate(AuthenticationKind kind, std::optional<OAuthProvider> provider,
                                   std::function<QCoro::Task<StoredAccount>()> work);
    QCoro::Task<StoredAccount> webAuthentication(OAuthProvider provider,
                                                 AuthenticationRequirements requirements,
                                                 std::optional<QString> requiredAccountID);
    QCoro::Task<> activate(StoredAccount account);
    std::optional<UploadJob> selectedAccountJob(const QUuid &id) const;

    SharedStore &m_store;
    VelbrookClient &m_client;
    UploadQueueRunner &m_processor;
    OAuthWebSession &m_oauthSession;
    NotificationCenter &m_notifications;
    Options m_options;

    CompanionState m_state = CompanionState::empty();
    QList<EligibleSession> m_sessions;
    bool m_isLoading = false;
    bool m_isProcessingUploads = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_uploadsOffReason;
    std::optional<QString> m_selectedAccountID;
    std::optional<SignInIntent> m_requestedSignInIntent;
    std::optional<AppRequestedRoute> m_requestedRoute;
    std::optional<OAuthUnlockRequest> m_requestedOAuthUnlock;
    std::optional<OAuthProvider> m_activeOAuthProvider;
    bool m_requiresMfa = false;
    bool m_authenticationSheetOpen = false;

    std::shared_ptr<CancellationToken> m_passCancellation;
    // The jobs that waited in the state as this process last read or wrote it.
    QSet<QUuid> m_waitingAtLastLook;
    // The waiting jobs that did not wait at some look at the state since the last pass
    // began (queued by the share tool, or retried by another window after they failed):
    // a pass is owed to them. Those a pass leaves waiting never enter it, so they wait for
    // the next trigger instead of being retried at every poll.
    QSet<QUuid> m_cameToWait;
    int m_storeWrites = 0;
    std::shared_ptr<CancellationToken> m_lockPollStop;
    UserActivityFilter *m_activityMonitor = nullptr;
    ScreenLockWatcher *m_screenLockObserver = nullptr;
    QDateTime m_lastActivityWrite;
    bool m_webSignInCancelled = false;
    QueueRunnerLock::Standing m_queueRunner = QueueRunnerLock::Standing::held;
    bool m_started = false;
};

} // namespace velbrook

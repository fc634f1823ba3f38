#include "app/model/AppModel.h"

#include "app/model/UploadQueueRunner.h"
#include "foundation/store/SharedStore.h"
#include "platform/AppUrl.h"
#include "platform/AppUrlRouter.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrlQuery>

#include <utility>

namespace velbrook {

namespace {
bool isWaiting(const UploadJob &job)
{
    return job.status == UploadJobStatus::queued || job.status == UploadJobStatus::uploading;
}

QSet<QUuid> waitingJobIDs(const CompanionState &state)
{
    QSet<QUuid> ids;
    for (const UploadJob &job : state.jobs) {
        if (isWaiting(job)) {
            ids.insert(job.id);
        }
    }
    return ids;
}

// The value of the first item with exactly this name; none when there is no such item
// or it has no "=" at all (an empty value counts).
std::optional<QString> firstQueryValue(const QUrlQuery &query, const QString &name)
{
    for (const auto &[itemName, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (itemName == name) {
            return value.isNull() ? std::nullopt : std::optional<QString>(value);
        }
    }
    return std::nullopt;
}

// The lock file as the user finds it: under "~" when it is in the home folder.
QString shownPath(const QString &path)
{
    const QString home = QDir::homePath();
    return path.startsWith(home + u'/') ? u'~' + path.mid(home.size()) : path;
}

// Why this process does not upload, in words that say what to do.
QString passesRefusal(QueueRunnerLock::Standing standing, const QString &lockPath)
{
    using Standing = QueueRunnerLock::Standing;
    const QString path = shownPath(lockPath);
    switch (standing) {
    case Standing::heldElsewhere:
        return QStringLiteral("Another Velbrook is already delivering the files queued on this "
                              "computer, so this window won’t upload. Quit it and use the other one.");
    case Standing::folderInTheWay:
        return QStringLiteral("A folder is in the way of Velbrook’s upload lock, so this window won’t "
                              "upload. Remove the folder “%1”, then quit Velbrook and open it again.")
            .arg(path);
    case Standing::linkInTheWay:
        return QStringLiteral("A link is in the way of Velbrook’s upload lock, so this window won’t "
                              "upload. Remove the link “%1”, then quit Velbrook and open it again.")
            .arg(path);
    case Standing::noLocks:
        // The store's own refusal of every change there: one sentence for both.
        return LockFileCalls::noLocksMessage();
    case Standing::held:
    case Standing::cannotOpen:
        break;
    }
    return QStringLiteral("Velbrook can’t open its upload lock “%1”, so this window won’t upload. Make "
                          "sure the file and its folder are yours and the disk isn’t full or read-only, "
                          "then quit Velbrook and open it again.")
        .arg(path);
}

QCoro::Task<> askForNotificationPermission(NotificationCenter &notifications)
{
    try {
        co_await notifications.requestAuthorization();
    } catch (...) {
        // The answer changes nothing: the processor posts and the desktop decides.
    }
}
} // namespace

void AppModel::setQueueRunner(QueueRunnerLock::Standing standing)
{
    m_queueRunner = standing;
    if (QueueRunnerLock::runsPasses(standing)) {
        setUploadsOffReason(std::nullopt);
        return;
    }
    const QString container = QFileInfo(m_store.stateURL().toLocalFile()).absolutePath();
    setUploadsOffReason(passesRefusal(standing, QueueRunnerLock::path(container)));
}

void AppModel::retakeQueueRunner()
{
    if (m_queueRunner != QueueRunnerLock::Standing::heldElsewhere || !m_options.retakeQueueRunner) {
        return;
    }
    const QueueRunnerLock::Standing standing = m_options.retakeQueueRunner();
    if (standing == m_queueRunner) {
        return;
    }
    setQueueRunner(standing);
    processQueueIfNeeded();
}

void AppModel::noteWaitingJobs(const CompanionState &seen)
{
    QSet<QUuid> waiting = waitingJobIDs(seen);
    m_cameToWait.intersect(waiting);
    for (const QUuid &id : std::as_const(waiting)) {
        if (!m_waitingAtLastLook.contains(id)) {
            m_cameToWait.insert(id);
        }
    }
    m_waitingAtLastLook = std::move(waiting);
}

void AppModel::processQueueIfNeeded()
{
    if (!QueueRunnerLock::runsPasses(m_queueRunner)) {
        return;
    }
    QSet<QUuid> pendingIDs = waitingJobIDs(m_state);
    if (m_isProcessingUploads || pendingIDs.isEmpty()) {
        return;
    }
    setIsProcessingUploads(true);
    // This pass looks at every waiting job.
    m_cameToWait.clear();
    if (m_passCancellation) {
        m_passCancellation->cancel();
    }
    m_passCancellation = CancellationToken::create();
    runUploadPass(std::move(pendingIDs), m_passCancellation);
}

QCoro::Task<> AppModel::runUploadPass(QSet<QUuid> pendingIDs, std::shared_ptr<CancellationToken> cancellation)
{
    const QPointer<AppModel> self(this);
    askForNotificationPermission(m_notifications);

    auto refreshStop = CancellationToken::create();
    QCoro::Task<> refresh = refreshWhileUploading(refreshStop);
    try {
        co_await m_processor.processQueue(cancellation);
    } catch (...) {
        // The processor records every failure in the state file; nothing to add here.
    }
    // No refresh may land after the final reload below.
    refreshStop->cancel();
    co_await std::move(refresh);
    if (!self) {
        co_return;
    }
    co_await reloadState();
    if (!self) {
        co_return;
    }
    setIsProcessingUploads(false);
    // Only jobs that came to wait during this pass earn another one: new ones, and those
    // retried after this pass had tried them. Those it left waiting wait for the next
    // hand-off, retry or start.
    for (const UploadJob &job : m_state.jobs) {
        if (isWaiting(job) && (!pendingIDs.contains(job.id) || m_cameToWait.contains(job.id))) {
            processQueueIfNeeded();
            break;
        }
    }
    if (const std::optional<StoredAccount> account = selectedAccount(); isUsableEngineer(account)) {
        co_await loadSessions(*account);
    }
}

QCoro::Task<> AppModel::refreshWhileUploading(std::shared_ptr<CancellationToken> stop)
{
    const QPointer<AppModel> self(this);
    const std::chrono::milliseconds interval = m_options.uploadRefreshInterval;
    while (!stop->isCancelled()) {
        if (self) {
            co_await reloadState();
        }
        try {
            co_await sleepFor(interval, stop);
        } catch (const CancellationError &) {
            co_return;
        }
    }
}

void AppModel::listenTo(AppUrlRouter &router)
{
    connect(&router, &AppUrlRouter::urlOpened, this, &AppModel::handleOpenURL);
}

void AppModel::handleOpenURL(const AppUrl &url)
{
    emit activationRequested();
    // Exactly as written: QUrl would read "SignIn" as "signin".
    const QString host = url.host();
    if (host == QStringLiteral("signin")) {
        setRequestedRoute(AppRequestedRoute::sessions);
        setRequestedSignInIntent(SignInIntent::engineer());
    } else if (host == QStringLiteral("upload")) {
        // The job id plays no part: whatever waits in the queue is delivered.
        setRequestedRoute(AppRequestedRoute::deliveries);
        reloadThenProcessQueue();
    } else if (host == QStringLiteral("reauth")) {
        handleReauthenticationURL(url.url());
    } else {
        setRequestedRoute(AppRequestedRoute::sessions);
    }
}

void AppModel::handleReauthenticationURL(const QUrl &url)
{
    const QUrlQuery query(url);
    const std::optional<QString> accountID = firstQueryValue(query, QStringLiteral("accountID"));
    const std::optional<QString> providerText = firstQueryValue(query, QStringLiteral("provider"));
    const std::optional<OAuthProvider> provider =
        providerText ? oauthProviderFromRaw(*providerText) : std::optional<OAuthProvider>();
    if (!accountID || !provider) {
        setErrorMessage(QStringLiteral("Velbrook could not identify the account to unlock."));
        return;
    }
    setRequestedRoute(AppRequestedRoute::sessions);
    setRequestedOAuthUnlock(OAuthUnlockRequest{*accountID, *provider});
}

QCoro::Task<> AppModel::reloadThenProcessQueue()
{
    const QPointer<AppModel> self(this);
    co_await reloadState();
    if (self) {
        processQueueIfNeeded();
    }
}

} // namespace velbrook

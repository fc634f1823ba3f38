/*
 * Implements the model's published setters, its start-up, the reading of the state file, the lock
 * poll and the loading of sessions. start() runs once: it clears abandoned shares, locks protected
 * accounts, reads the state, installs the input filter, the screen-lock watcher and the lock poll,
 * then loads sessions and asks for a pass. Every read goes through reloadState(), which feeds
 * noteWaitingJobs, replaces the state, repairs the selection and emits stateReloaded. Each
 * coroutine holds a QPointer to the model and checks it after every co_await, since the model can
 * be destroyed while one is suspended. Store failures end up in errorMessage through tryStore().
 */
#include "app/model/AppModel.h"

#include "foundation/base/ErrorDescription.h"
#include "client/MacSessionExpired.h"
#include "client/VelbrookClient.h"
#include "foundation/store/SharedStore.h"
#include "platform/ScreenLockWatcher.h"
#include "platform/UserActivityFilter.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace velbrook {

// m_lastActivityWrite starts in the distant past, so the first input after start-up extends the
// unlock at once.
AppModel::AppModel(SharedStore &store, VelbrookClient &client, UploadQueueRunner &processor,
                   OAuthWebSession &oauthSession, NotificationCenter &notifications, Options options,
                   QObject *parent)
    : QObject(parent), m_store(store), m_client(client), m_processor(processor), m_oauthSession(oauthSession),
      m_notifications(notifications), m_options(std::move(options)),
      m_lastActivityWrite(StoredAccount::distantPast())
{
    // A caller may set the clock to null in Options; it then falls back to the system clock, so
    // isLocked and recordActivity always have one to ask.
    if (!m_options.clock) {
        m_options.clock = &Clock::system();
    }
    // The standing is recorded before start() can run, because start() ends by asking for a pass,
    // and a pass depends on it.
    setQueueRunner(m_options.queueRunner);
    // A job this process's pass failed and another window retried before the next reading
    // would otherwise look as if it had never stopped waiting.
    m_storeWrites =
        m_store.addWriteListener([this](const CompanionState &written) { noteWaitingJobs(written); });
}

// Options{} gives the system clock, a one-second lock poll, the standing `held` and no retake
// function.
AppModel::AppModel(SharedStore &store, VelbrookClient &client, UploadQueueRunner &processor,
                   OAuthWebSession &oauthSession, NotificationCenter &notifications, QObject *parent)
    : AppModel(store, client, processor, oauthSession, notifications, Options{}, parent)
{}

AppModel::~AppModel()
{
    // The listener captures `this`, so it is removed first; after that the store can no longer
    // call noteWaitingJobs on a dead model.
    m_store.removeWriteListener(m_storeWrites);
    // The loops hold the model weakly: woken now, they find it gone and end.
    if (m_lockPollStop) {
        m_lockPollStop->cancel();
    }
}

// --- Published values ------------------------------------------------------------------

void AppModel::setState(CompanionState state)
{
    assign(m_state, std::move(state), &AppModel::stateChanged);
}

void AppModel::setSessions(QList<EligibleSession> sessions)
{
    assign(m_sessions, std::move(sessions), &AppModel::sessionsChanged);
}

void AppModel::setIsLoading(bool loading)
{
    assign(m_isLoading, loading, &AppModel::isLoadingChanged);
}

void AppModel::setIsProcessingUploads(bool processing)
{
    assign(m_isProcessingUploads, processing, &AppModel::isProcessingUploadsChanged);
}

void AppModel::setErrorMessage(std::optional<QString> message)
{
    assign(m_errorMessage, std::move(message), &AppModel::errorMessageChanged);
}

void AppModel::setUploadsOffReason(std::optional<QString> reason)
{
    assign(m_uploadsOffReason, std::move(reason), &AppModel::uploadsOffReasonChanged);
}

void AppModel::setSelectedAccountID(std::optional<QString> id)
{
    if (id == m_selectedAccountID) {
        return;
    }
    // The list belongs to the account it was loaded for: the views redraw for the new
    // selection at once, and must never find the last account's sessions under its name.
    setSessions({});
    assign(m_selectedAccountID, std::move(id), &AppModel::selectedAccountIDChanged);
}

void AppModel::setRequestedSignInIntent(std::optional<SignInIntent> intent)
{
    assign(m_requestedSignInIntent, std::move(intent), &AppModel::requestedSignInIntentChanged);
}

void AppModel::setRequestedRoute(std::optional<AppRequestedRoute> route)
{
    assign(m_requestedRoute, route, &AppModel::requestedRouteChanged);
}

void AppModel::setRequestedOAuthUnlock(std::optional<OAuthUnlockRequest> request)
{
    assign(m_requestedOAuthUnlock, std::move(request), &AppModel::requestedOAuthUnlockChanged);
}

void AppModel::setActiveOAuthProvider(std::optional<OAuthProvider> provider)
{
    assign(m_activeOAuthProvider, provider, &AppModel::activeOAuthProviderChanged);
}

void AppModel::setRequiresMfa(bool required)
{
    assign(m_requiresMfa, required, &AppModel::requiresMfaChanged);
}

void AppModel::setAuthenticationSheetOpen(bool open)
{
    assign(m_authenticationSheetOpen, open, &AppModel::authenticationSheetOpenChanged);
}

bool AppModel::tryStore(const std::function<void()> &operation)
{
    // Catches everything, non-std exceptions included, and describes it; reloadState uses the
    // false result to leave the shown state alone.
    try {
        operation();
        return true;
    } catch (...) {
        showFailure(std::current_exception());
        return false;
    }
}

void AppModel::showFailure(const std::exception_ptr &failure)
{
    setErrorMessage(describe(failure));
}

std::optional<StoredAccount> AppModel::selectedAccount() const
{
    // There is no selection, or the id no longer names a stored account (before repairSelection
    // has run): nullopt, and callers treat it as nothing selected.
    if (!m_selectedAccountID) {
        return std::nullopt;
    }
    for (const StoredAccount &account : m_state.accounts) {
        if (account.id == *m_selectedAccountID) {
            return account;
        }
    }
    return std::nullopt;
}

QList<UploadJob> AppModel::selectedAccountJobs() const
{
    const std::optional<StoredAccount> account = selectedAccount();
    // A locked account shows no jobs, just as its sessions are hidden.
    if (!account || isLocked(*account)) {
        return {};
    }
    QList<UploadJob> jobs;
    for (const UploadJob &job : m_state.jobs) {
        if (job.accountID == account->id) {
            jobs.append(job);
        }
    }
    return jobs;
}

bool AppModel::isLocked(const StoredAccount &account) const
{
    return account.requiresInteractiveUnlock(m_options.clock->now());
}

bool AppModel::isUsableEngineer(const std::optional<StoredAccount> &account) const
{
    // Usable means at least one engineer and unlocked; start() loads sessions only for such an
    // account.
    return account && !account->engineers.isEmpty() && !isLocked(*account);
}

// --- State, start-up and locking -------------------------------------------------------

QCoro::Task<> AppModel::start()
{
    // The flag is set before the first co_await, so a second call made while the first is
    // suspended returns at once.
    if (m_started) {
        co_return;
    }
    m_started = true;
    const QPointer<AppModel> self(this);

    m_store.removeAbandonedShares();
    // A failed lock is shown, but start-up goes on and still reads the state.
    tryStore([this] { m_store.lockProtectedAccounts(); });
    co_await reloadState();
    if (!self) {
        co_return;
    }
    installWatchers();
    if (const std::optional<StoredAccount> account = selectedAccount(); isUsableEngineer(account)) {
        co_await loadSessions(*account);
        if (!self) {
            co_return;
        }
    }
    processQueueIfNeeded();
}

void AppModel::installWatchers()
{
    // Any one watcher already present means they were installed; a second call installs nothing.
    if (m_activityMonitor || m_screenLockObserver || m_lockPollStop) {
        return;
    }
    const QPointer<AppModel> self(this);
    // The input filter needs an application instance; without one, input extends no unlock.
    if (m_options.watchUserInput && QCoreApplication::instance()) {
        m_activityMonitor = new UserActivityFilter(this);
        connect(m_activityMonitor, &UserActivityFilter::userActivity, this, [self] {
            if (self) {
                self->recordActivity();
            }
        });
    }
    std::unique_ptr<ScreenLockWatcher> watcher = m_options.makeScreenLockWatcher
                                                     ? m_options.makeScreenLockWatcher()
                                                     : std::make_unique<ScreenLockWatcher>();
    // The factory may return null; the model then has no screen-lock watcher, but the poll below
    // still hides locked accounts within a lockPollInterval.
    if (watcher) {
        m_screenLockObserver = watcher.release();
        m_screenLockObserver->setParent(this);
        connect(m_screenLockObserver, &ScreenLockWatcher::screenLocked, this, [self] {
            if (self) {
                self->lockProtectedAccounts();
            }
        });
    }
    // The destructor cancels this same token, which ends the loop.
    m_lockPollStop = CancellationToken::create();
    pollLockState(m_lockPollStop);
}

QCoro::Task<> AppModel::reloadState()
{
    CompanionState loaded;
    // If the read fails, the old state and selection stay and stateReloaded is not emitted.
    if (!tryStore([&] { loaded = m_store.loadState(); })) {
        co_return;
    }
    noteWaitingJobs(loaded);
    setState(std::move(loaded));
    repairSelection();
    emit stateReloaded();
}

// Order of choice: the current selection while it is still stored, then the active id, then the
// first account with engineers, then the first account, then none. For example, with accounts [A
// without engineers, B with engineers] and neither id stored, B is chosen.
void AppModel::repairSelection()
{
    const auto stored = [this](const QString &id) {
        return std::any_of(m_state.accounts.cbegin(), m_state.accounts.cend(),
                           [&](const StoredAccount &account) { return account.id == id; });
    };
    if (m_selectedAccountID && stored(*m_selectedAccountID)) {
        return;
    }
    // The active id is taken only while it still names a stored account: a file written
    // by another program may point at one that is gone.
    if (m_state.activeAccountID && stored(*m_state.activeAccountID)) {
        setSelectedAccountID(m_state.activeAccountID);
        return;
    }
    for (const StoredAccount &account : m_state.accounts) {
        if (!account.engineers.isEmpty()) {
            setSelectedAccountID(account.id);
            return;
        }
    }
    if (!m_state.accounts.isEmpty()) {
        setSelectedAccountID(m_state.accounts.constFirst().id);
        return;
    }
    setSelectedAccountID(std::nullopt);
}

QCoro::Task<> AppModel::recordActivity()
{
    const QDateTime now = m_options.clock->now();
    // Example: with the last write at 10:00:00, input at 10:00:29 gives 29000 < 30000 and is
    // skipped; input at 10:00:30 writes.
    if (m_lastActivityWrite.msecsTo(now) < activityThrottleSeconds * 1000) {
        co_return;
    }
    const std::optional<StoredAccount> account = selectedAccount();
    // Input never unlocks: an account that is already locked is not extended.
    if (!account || account->requiresInteractiveUnlock(now)) {
        co_return;
    }
    // Before the write, so that input arriving meanwhile does not write a second time.
    m_lastActivityWrite = now;
    tryStore([&] { m_store.extendInteractiveUnlock(account->id); });
    co_await reloadState();
}

QCoro::Task<> AppModel::lockProtectedAccounts()
{
    tryStore([this] { m_store.lockProtectedAccounts(); });
    // Sessions are hidden even when the store's lock failed, so nothing protected stays on screen.
    setSessions({});
    co_await reloadState();
}

QCoro::Task<> AppModel::pollLockState(std::shared_ptr<CancellationToken> stop)
{
    const QPointer<AppModel> self(this);
    while (!stop->isCancelled()) {
        try {
            // Cancelling the sleep throws; the check below ends the loop instead of the exception.
            co_await sleepFor(m_options.lockPollInterval, stop);
        } catch (const CancellationError &) {
        }
        if (!self || stop->isCancelled()) {
            co_return;
        }
        co_await reloadState();
        // An unlock can run out between polls without any value changing, so the list is dropped
        // here.
        if (const std::optional<StoredAccount> account = selectedAccount(); account && isLocked(*account)) {
            setSessions({});
        }
        retakeQueueRunner();
        // What another program queued or retried, with no hand-off to this window.
        if (!m_cameToWait.isEmpty()) {
            processQueueIfNeeded();
        }
    }
}

QCoro::Task<> AppModel::loadSessions(StoredAccount account)
{
    const QPointer<AppModel> self(this);
    setIsLoading(true);
    QList<EligibleSession> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await m_client.sessions(account, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // An answer that arrives after the selection moved on belongs to someone who may no
    // longer be at the screen: it is dropped. A list is also kept from an account that
    // locked while it was on its way.
    const bool stillSelected = m_selectedAccountID == account.id;
    if (!failure) {
        const std::optional<StoredAccount> shown = selectedAccount();
        if (stillSelected && shown && !isLocked(*shown)) {
            setSessions(std::move(loaded));
            setErrorMessage(std::nullopt);
        }
        // isLoading falls on every path, including a dropped answer, so the views never stay in a
        // loading state.
        setIsLoading(false);
        co_return;
    }
    bool expired = false;
    try {
        // The failure is rethrown only to tell an expired session apart from every other error.
        std::rethrow_exception(failure);
    } catch (const MacSessionExpired &) {
        expired = true;
    } catch (...) {
    }
    // An expired session shows no message; the state is read again so the views show what the
    // store now holds for the account.
    if (expired) {
        if (stillSelected) {
            setSessions({});
            setErrorMessage(std::nullopt);
        }
        co_await reloadState();
        if (!self) {
            co_return;
        }
    } else if (stillSelected) {
        setSessions({});
        showFailure(failure);
    }
    setIsLoading(false);
}

} // namespace velbrook

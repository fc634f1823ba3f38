#include "app/model/AppModel.h"

#include "client/MacSessionExpired.h"
#include "client/VelbrookClient.h"
#include "foundation/base/ErrorDescription.h"
#include "foundation/store/SharedStore.h"
#include "platform/ScreenLockWatcher.h"
#include "platform/UserActivityFilter.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace velbrook {

AppModel::AppModel(SharedStore &store, VelbrookClient &client, UploadQueueRunner &processor,
                   OAuthWebSession &oauthSession, NotificationCenter &notifications, Options options,
                   QObject *parent)
    : QObject(parent), m_store(store), m_client(client), m_processor(processor), m_oauthSession(oauthSession),
      m_notifications(notifications), m_options(std::move(options)),
      m_lastActivityWrite(StoredAccount::distantPast())
{
    if (!m_options.clock) {
        m_options.clock = &Clock::system();
    }
}

AppModel::AppModel(SharedStore &store, VelbrookClient &client, UploadQueueRunner &processor,
                   OAuthWebSession &oauthSession, NotificationCenter &notifications, QObject *parent)
    : AppModel(store, client, processor, oauthSession, notifications, Options{}, parent)
{}

AppModel::~AppModel()
{
    // The loops hold the model weakly: woken now, they find it gone and end.
    if (m_lockPollStop) {
        m_lockPollStop->cancel();
    }
}

// --- Published values ------------------------------------------------------------------

void AppModel::setState(CompanionState state)
{
    // The poll assigns the state every second: tell only of a different one.
    if (m_state == state) {
        return;
    }
    m_state = std::move(state);
    emit stateChanged();
}

void AppModel::setSessions(QList<EligibleSession> sessions)
{
    if (m_sessions == sessions) {
        return;
    }
    m_sessions = std::move(sessions);
    emit sessionsChanged();
}

void AppModel::setIsLoading(bool loading)
{
    m_isLoading = loading;
    emit isLoadingChanged();
}

void AppModel::setIsProcessingUploads(bool processing)
{
    m_isProcessingUploads = processing;
    emit isProcessingUploadsChanged();
}

void AppModel::setErrorMessage(std::optional<QString> message)
{
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void AppModel::setSelectedAccountID(std::optional<QString> id)
{
    m_selectedAccountID = std::move(id);
    emit selectedAccountIDChanged();
}

void AppModel::setRequestedSignInIntent(std::optional<SignInIntent> intent)
{
    m_requestedSignInIntent = std::move(intent);
    emit requestedSignInIntentChanged();
}

void AppModel::setRequestedRoute(std::optional<AppRequestedRoute> route)
{
    m_requestedRoute = route;
    emit requestedRouteChanged();
}

void AppModel::setRequestedOAuthUnlock(std::optional<OAuthUnlockRequest> request)
{
    m_requestedOAuthUnlock = std::move(request);
    emit requestedOAuthUnlockChanged();
}

void AppModel::setActiveOAuthProvider(std::optional<OAuthProvider> provider)
{
    m_activeOAuthProvider = provider;
    emit activeOAuthProviderChanged();
}

void AppModel::setRequiresMfa(bool required)
{
    m_requiresMfa = required;
    emit requiresMfaChanged();
}

void AppModel::setAuthenticationSheetOpen(bool open)
{
    m_authenticationSheetOpen = open;
    emit authenticationSheetOpenChanged();
}

std::optional<StoredAccount> AppModel::selectedAccount() const
{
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
    if (!account || account->requiresInteractiveUnlock(m_options.clock->now())) {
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

bool AppModel::isUsableEngineer(const std::optional<StoredAccount> &account) const
{
    return account && !account->engineers.isEmpty() &&
           !account->requiresInteractiveUnlock(m_options.clock->now());
}

// --- State, start-up and locking -------------------------------------------------------

QCoro::Task<> AppModel::start()
{
    if (m_started) {
        co_return;
    }
    m_started = true;
    const QPointer<AppModel> self(this);

    try {
        m_store.lockProtectedAccounts();
    } catch (...) {
        setErrorMessage(describe(std::current_exception()));
    }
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
    if (m_activityMonitor || m_screenLockObserver || m_lockPollStop) {
        return;
    }
    const QPointer<AppModel> self(this);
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
    if (watcher) {
        m_screenLockObserver = watcher.release();
        m_screenLockObserver->setParent(this);
        connect(m_screenLockObserver, &ScreenLockWatcher::screenLocked, this, [self] {
            if (self) {
                self->lockProtectedAccounts();
            }
        });
    }
    m_lockPollStop = CancellationToken::create();
    pollLockState(m_lockPollStop);
}

QCoro::Task<> AppModel::reloadState()
{
    CompanionState loaded;
    try {
        loaded = m_store.loadState();
    } catch (...) {
        setErrorMessage(describe(std::current_exception()));
        co_return;
    }
    setState(std::move(loaded));
    repairSelection();
    emit stateReloaded();
}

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
    if (m_lastActivityWrite.msecsTo(now) < activityThrottleSeconds * 1000) {
        co_return;
    }
    const std::optional<StoredAccount> account = selectedAccount();
    if (!account || account->requiresInteractiveUnlock(now)) {
        co_return;
    }
    // Before the write, so that input arriving meanwhile does not write a second time.
    m_lastActivityWrite = now;
    try {
        m_store.extendInteractiveUnlock(account->id);
    } catch (...) {
        setErrorMessage(describe(std::current_exception()));
    }
    co_await reloadState();
}

QCoro::Task<> AppModel::lockProtectedAccounts()
{
    try {
        m_store.lockProtectedAccounts();
    } catch (...) {
        setErrorMessage(describe(std::current_exception()));
    }
    setSessions({});
    co_await reloadState();
}

QCoro::Task<> AppModel::pollLockState(std::shared_ptr<CancellationToken> stop)
{
    const QPointer<AppModel> self(this);
    while (!stop->isCancelled()) {
        try {
            co_await sleepFor(m_options.lockPollInterval, stop);
        } catch (const CancellationError &) {
        }
        if (!self || stop->isCancelled()) {
            co_return;
        }
        co_await reloadState();
        if (const std::optional<StoredAccount> account = selectedAccount();
            account && account->requiresInteractiveUnlock(m_options.clock->now())) {
            setSessions({});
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
        if (stillSelected && shown && !shown->requiresInteractiveUnlock(m_options.clock->now())) {
            setSessions(std::move(loaded));
            setErrorMessage(std::nullopt);
        }
        setIsLoading(false);
        co_return;
    }
    bool expired = false;
    try {
        std::rethrow_exception(failure);
    } catch (const MacSessionExpired &) {
        expired = true;
    } catch (...) {
    }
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
        setErrorMessage(describe(failure));
    }
    setIsLoading(false);
}

} // namespace velbrook

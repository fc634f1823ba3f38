/*
 * Carries out the model's account, Studio and job actions as coroutines. Each one checks its
 * preconditions, changes the shared store and reloads state so the model catches up with the
 * store. Studio enrollment, roster refresh and enrollment removal all go through changeStudio,
 * which fetches the owner's roster from the client and applies the given change only when that
 * fetch succeeds. Each coroutine that awaits more than its last step keeps a QPointer to the model
 * and stops if the model was destroyed during an await. Owner checks rest on passesOwnerTest,
 * which reads the clock in m_options.
 */
#include "app/model/AppModel.h"

#include "client/VelbrookClient.h"
#include "foundation/store/SharedStore.h"

#include <QPointer>

namespace velbrook {

// The owner passes only if their last authentication lies between now and unlockWindowSeconds ago,
// and the account does not demand an interactive unlock. For example, with a 300-second window an
// authentication 400 s ago fails. A time ahead of the clock gives a negative elapsed value, which
// also fails.
bool AppModel::passesOwnerTest(const StoredAccount &account) const
{
    const QDateTime now = m_options.clock->now();
    if (!account.lastAuthenticatedAt) {
        return false;
    }
    const qint64 elapsed = account.lastAuthenticatedAt->msecsTo(now);
    return elapsed >= 0 && elapsed <= StoredAccount::unlockWindowSeconds * 1000 &&
           !account.requiresInteractiveUnlock(now);
}

// Searches only the selected account's jobs, so the id of another account's job yields nullopt;
// retryJob and removeJob use this as their guard.
std::optional<UploadJob> AppModel::selectedAccountJob(const QUuid &id) const
{
    for (const UploadJob &job : selectedAccountJobs()) {
        if (job.id == id) {
            return job;
        }
    }
    return std::nullopt;
}

QCoro::Task<> AppModel::selectAccount(StoredAccount account)
{
    const QPointer<AppModel> self(this);
    // Protected accounts are locked only when switching to a different account; re-selecting the
    // current one skips this.
    if (m_selectedAccountID != account.id) {
        co_await lockProtectedAccounts();
        if (!self) {
            co_return;
        }
    }
    setSelectedAccountID(account.id);
    // tryStore returns false when the store write fails, and the coroutine then stops without
    // reloading.
    if (!tryStore([&] { m_store.setActiveAccount(account.id); })) {
        co_return;
    }
    co_await reloadState();
    if (!self) {
        co_return;
    }
    // Clears the sessions first so the previous account's list never stays on screen; new sessions
    // load only for a usable Engineer.
    setSessions({});
    if (const std::optional<StoredAccount> selected = selectedAccount(); isUsableEngineer(selected)) {
        co_await loadSessions(*selected);
    }
}

QCoro::Task<> AppModel::enrollStudio(StoredAccount owner, qint64 studio)
{
    // Without a recent owner authentication, the view is asked for a Studio owner sign-in instead
    // of enrolling.
    if (!passesOwnerTest(owner)) {
        setRequestedSignInIntent(SignInIntent::studioOwner());
        co_return;
    }
    setErrorMessage(std::nullopt);
    // The owner id is captured by value; the closure runs only after the roster fetch succeeds and
    // records the Studio, owner, engineers and enrollment time.
    QCoro::Task<> enrolling = changeStudio(
        owner.id, studio, Loading::shown, [this, ownerID = owner.id](const StudioRosterResponse &roster) {
            m_store.enrollStudio(
                EnrolledStudio{roster.studio, ownerID, roster.engineers, m_options.clock->now()});
        });
    co_await std::move(enrolling);
}

QCoro::Task<> AppModel::refreshStudioRoster()
{
    if (!m_state.enrolledStudio) {
        co_return;
    }
    // Copied so the owner and Studio ids stay fixed while the await below reloads state.
    const EnrolledStudio enrollment = *m_state.enrolledStudio;
    QCoro::Task<> refreshing = changeStudio(
        enrollment.ownerAccountID, enrollment.studio.id, Loading::shown,
        [this](const StudioRosterResponse &roster) { m_store.updateStudioRoster(roster.engineers); });
    co_await std::move(refreshing);
}

QCoro::Task<> AppModel::removeStudioEnrollment()
{
    const QString refusal =
        QStringLiteral("The enrolled Studio owner must sign in again to remove this setup.");
    if (!m_state.enrolledStudio) {
        setErrorMessage(refusal);
        co_return;
    }
    const EnrolledStudio enrollment = *m_state.enrolledStudio;
    std::optional<StoredAccount> owner;
    // The owner must still be among the saved accounts; the same refusal covers no enrollment, a
    // missing owner and a failed owner test.
    for (const StoredAccount &account : m_state.accounts) {
        if (account.id == enrollment.ownerAccountID) {
            owner = account;
            break;
        }
    }
    if (!owner || !passesOwnerTest(*owner)) {
        setErrorMessage(refusal);
        co_return;
    }
    // The roster is not used: its read is the live check that the owner's session holds.
    QCoro::Task<> removing = changeStudio(owner->id, enrollment.studio.id, Loading::hidden,
                                          [this, ownerID = owner->id](const StudioRosterResponse &) {
                                              // Loading::hidden keeps the spinner off; on success
                                              // the enrollment is removed and the sessions are
                                              // cleared.
                                              m_store.removeStudioEnrollment(ownerID);
                                              setSessions({});
                                          });
    co_await std::move(removing);
}

QCoro::Task<> AppModel::changeStudio(QString ownerAccountID, qint64 studioID, Loading loading,
                                     std::function<void(const StudioRosterResponse &)> change)
{
    const QPointer<AppModel> self(this);
    if (loading == Loading::shown) {
        setIsLoading(true);
    }
    // The exception is kept and handled after the try block, because co_await may not appear
    // inside a catch handler.
    std::exception_ptr failure;
    try {
        const StudioRosterResponse roster = co_await m_client.studioRoster(ownerAccountID, studioID);
        if (!self) {
            co_return;
        }
        // Exceptions thrown by the change itself land in the same catch and are shown like fetch
        // failures.
        change(roster);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // A failure is shown and the reload is skipped; only success reloads state.
    if (failure) {
        showFailure(failure);
    } else {
        co_await reloadState();
        if (!self) {
            co_return;
        }
    }
    // The loading flag is cleared only when this call set it.
    if (loading == Loading::shown) {
        setIsLoading(false);
    }
}

QCoro::Task<> AppModel::removeAccount(StoredAccount account)
{
    // Only the enrolled Studio's owner account needs a fresh owner test before it can be removed.
    if (m_state.enrolledStudio && m_state.enrolledStudio->ownerAccountID == account.id &&
        !passesOwnerTest(account)) {
        setErrorMessage(
            QStringLiteral("Unlock the enrolled Studio owner again before removing this account."));
        co_return;
    }
    // Any queued or uploading job of this account blocks removal.
    for (const UploadJob &job : m_state.jobs) {
        if (job.accountID == account.id &&
            (job.status == UploadJobStatus::queued || job.status == UploadJobStatus::uploading)) {
            setErrorMessage(QStringLiteral(
                "Finish or remove this Engineer’s active deliveries before removing the account."));
            co_return;
        }
    }
    const QPointer<AppModel> self(this);
    try {
        // If sign-out fails, the failure is shown only while the model still exists, and the
        // reload is skipped.
        co_await m_client.signOut(account.id);
    } catch (...) {
        if (self) {
            showFailure(std::current_exception());
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    setSessions({});
    co_await reloadState();
}

QCoro::Task<> AppModel::retryJob(QUuid id)
{
    // Ids not among the selected account's jobs are ignored.
    if (!selectedAccountJob(id)) {
        co_return;
    }
    if (!tryStore([&] { m_store.retryJob(id); })) {
        co_return;
    }
    const QPointer<AppModel> self(this);
    co_await reloadState();
    if (self) {
        // After the reload, a pass starts if the retried job is now waiting.
        processQueueIfNeeded();
    }
}

QCoro::Task<> AppModel::removeJob(QUuid id)
{
    if (!selectedAccountJob(id)) {
        co_return;
    }
    if (!tryStore([&] { m_store.removeJob(id); })) {
        co_return;
    }
    co_await reloadState();
}

} // namespace velbrook

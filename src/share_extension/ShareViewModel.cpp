/*
 * Drives one share request as a phase machine. start reads the shared files and the state, then
 * leads to account choice, unlock, session listing, confirm and queueDelivery, which stages the
 * files, saves one job and hands off to the app. Every published value changes through assign, so
 * each signal fires only on a real change. The derived lists and totalBytes are compared before
 * and after each change so that their own signals fire only when they differ. After each await, a
 * QPointer to the model is checked, because the model may be destroyed while waiting.
 * m_requestEnded lets finishRequest and cancelRequest end the request only once between them.
 */
#include "share_extension/ShareViewModel.h"

#include "client/MacMfaRequired.h"
#include "client/VelbrookClient.h"
#include "foundation/base/ErrorDescription.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/base/VelbrookError.h"
#include "foundation/store/SharedStore.h"
#include "platform/AppUrl.h"
#include "platform/ContainingAppLauncher.h"
#include "share_extension/ShareIntake.h"
#include "share_extension/ShareStrings.h"

#include <QFile>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <numeric>
#include <sys/stat.h>

namespace velbrook {

namespace {

// Compared in unlock with the grapheme count of the typed code, not with its QChar length.
constexpr qsizetype codeCharacters = 6;

std::optional<StoredAccount> findAccount(const CompanionState &state, const QString &id)
{
    // A linear search by id that returns a copy of the first match, or nullopt when no account has
    // that id. Callers use it to re-read the account from a fresh state load instead of trusting
    // the copy already held in m_selectedAccount.
    for (const StoredAccount &account : state.accounts) {
        if (account.id == id) {
            return account;
        }
    }
    return std::nullopt;
}

// Characters as people count them, so a code typed with combining marks is not
// mistaken for six digits.
qsizetype characterCount(const QString &text)
{
    // Each toNextBoundary call moves past one grapheme and returns -1 at the end. "123456" gives
    // 6, a digit followed by a combining mark counts as 1, and an empty string gives 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) {
        ++count;
    }
    return count;
}

// The fields a search looks in, in lower case.
QStringList searchFields(const EligibleSession &session)
{
    // The room is searched only when the session has one. Lowering the fields here means
    // filteredSessions only has to lower the query.
    QStringList fields{session.artistName, session.studioName, session.service, session.sessionDate};
    if (session.roomName) {
        fields.append(*session.roomName);
    }
    for (QString &field : fields) {
        field = field.toLower();
    }
    return fields;
}

bool matches(const QStringList &searchFields, const QString &query)
{
    // A plain substring test on already-lowered text, so the query "mar" matches a field "maria
    // lopez".
    return std::any_of(searchFields.cbegin(), searchFields.cend(),
                       [&](const QString &field) { return field.contains(query); });
}

// Being a coroutine, it keeps its by-value url and the launcher pointer in its own frame while
// open() is awaited.
QCoro::Task<bool> launch(const ContainingAppLauncher *launcher, QUrl url)
{
    auto opening = launcher->open(std::move(url));
    co_return co_await std::move(opening);
}

} // namespace

ShareViewModel::ShareViewModel(QList<std::shared_ptr<IntakeSource>> extensionItems, SharedStore &store,
                               VelbrookClient &client, OpenContainingApp openContainingApp,
                               FinishRequest finishRequest, CancelRequest cancelRequest, const Clock &clock,
                               QObject *parent)
    : QObject(parent), m_extensionItems(std::move(extensionItems)), m_store(store), m_client(client),
      m_openContainingApp(std::move(openContainingApp)), m_finishRequest(std::move(finishRequest)),
      m_cancelRequest(std::move(cancelRequest)), m_clock(clock)
{}

ShareViewModel::OpenContainingApp ShareViewModel::openingWith(const ContainingAppLauncher &launcher)
{
    // Not a coroutine itself: the task it returns took its arguments by value.
    return [&launcher](QUrl url) {
        return launch(&launcher, std::move(url));
    };
}

// --- Published values ----------------------------------------------------------------------

void ShareViewModel::setPhase(Phase phase)
{
    assign(m_phase, phase, &ShareViewModel::phaseChanged);
}

void ShareViewModel::setFiles(QList<ValidatedFile> files)
{
    // Replacing one 10-byte file with another 10-byte file emits filesChanged but not
    // totalBytesChanged, because the sum stays the same.
    const qint64 bytesBefore = totalBytes();
    assign(m_files, std::move(files), &ShareViewModel::filesChanged);
    if (totalBytes() != bytesBefore) {
        emit totalBytesChanged();
    }
}

void ShareViewModel::setCompanionState(CompanionState state)
{
    // The eligible list is compared before and after, since a new state may leave the set of
    // accounts with an Engineer unchanged.
    const QList<StoredAccount> before = eligibleAccounts();
    assign(m_companionState, std::move(state), &ShareViewModel::companionStateChanged);
    if (eligibleAccounts() != before) {
        emit eligibleAccountsChanged();
    }
}

void ShareViewModel::setSessions(QList<EligibleSession> sessions)
{
    // Equal lists return before anything is touched, so an unchanged listing emits nothing and
    // keeps m_searchFields as it is.
    if (sessions == m_sessions) {
        return;
    }
    // This must run before m_sessions changes: it reads the old sessions paired with the old
    // m_searchFields.
    const QList<EligibleSession> before = filteredSessions();
    m_sessions = std::move(sessions);
    m_searchFields.clear();
    // m_searchFields is rebuilt in the same order as m_sessions, so filteredSessions can pair them
    // by index.
    for (const EligibleSession &session : m_sessions) {
        m_searchFields.append(searchFields(session));
    }
    emit sessionsChanged();
    if (filteredSessions() != before) {
        emit filteredSessionsChanged();
    }
}

void ShareViewModel::setSelectedAccount(std::optional<StoredAccount> account)
{
    assign(m_selectedAccount, std::move(account), &ShareViewModel::selectedAccountChanged);
}

void ShareViewModel::setSelectedSession(std::optional<EligibleSession> session)
{
    assign(m_selectedSession, std::move(session), &ShareViewModel::selectedSessionChanged);
}

void ShareViewModel::setPassword(QString password)
{
    assign(m_password, std::move(password), &ShareViewModel::passwordChanged);
}

void ShareViewModel::setVerificationCode(QString code)
{
    assign(m_verificationCode, std::move(code), &ShareViewModel::verificationCodeChanged);
}

void ShareViewModel::setRequiresMfa(bool required)
{
    assign(m_requiresMfa, required, &ShareViewModel::requiresMfaChanged);
}

void ShareViewModel::setSearchText(QString text)
{
    const QList<EligibleSession> before = filteredSessions();
    assign(m_searchText, std::move(text), &ShareViewModel::searchTextChanged);
    if (filteredSessions() != before) {
        emit filteredSessionsChanged();
    }
}

void ShareViewModel::setErrorMessage(std::optional<QString> message)
{
    assign(m_errorMessage, std::move(message), &ShareViewModel::errorMessageChanged);
}

void ShareViewModel::setIsOpeningApp(bool opening)
{
    assign(m_isOpeningApp, opening, &ShareViewModel::isOpeningAppChanged);
}

QList<StoredAccount> ShareViewModel::eligibleAccounts() const
{
    QList<StoredAccount> result;
    for (const StoredAccount &account : m_companionState.accounts) {
        // Accounts without any Engineer entry are left out, and stored order is kept.
        if (!account.engineers.isEmpty()) {
            result.append(account);
        }
    }
    return result;
}

QList<EligibleSession> ShareViewModel::filteredSessions() const
{
    // With "  Mary " the query becomes "mary"; an empty or all-space search returns every session
    // unfiltered.
    const QString query = m_searchText.trimmed().toLower();
    if (query.isEmpty()) {
        return m_sessions;
    }
    QList<EligibleSession> result;
    // The index is safe only because setSessions keeps m_searchFields the same length as
    // m_sessions.
    for (qsizetype index = 0; index < m_sessions.size(); ++index) {
        if (matches(m_searchFields[index], query)) {
            result.append(m_sessions[index]);
        }
    }
    return result;
}

qint64 ShareViewModel::totalBytes() const
{
    // Summing from qint64(0) keeps the total 64-bit; an empty list gives 0.
    return std::accumulate(m_files.cbegin(), m_files.cend(), qint64(0),
                           [](qint64 sum, const ValidatedFile &file) { return sum + file.size; });
}

bool ShareViewModel::isLocked(const StoredAccount &account) const
{
    return account.requiresInteractiveUnlock(m_clock.now());
}

// --- Files, accounts and unlock ------------------------------------------------------------

QCoro::Task<> ShareViewModel::start()
{
    // If the model is destroyed during an await, this pointer becomes null, and the code stops
    // instead of touching freed members.
    const QPointer<ShareViewModel> self(this);
    setPhase(Phase::loadingFiles);
    setErrorMessage(std::nullopt);
    // Files already held, for example when retry calls this after files were cleared, are not read
    // again; only an empty list triggers a new intake.
    if (m_files.isEmpty()) {
        try {
            // The intake is filed under m_shareID, the same id removeShareFolder later deletes.
            // m_intake lets cancel stop it.
            auto loading = ShareIntake::loadFiles(m_extensionItems, m_shareID, m_store, m_intake);
            QList<ValidatedFile> files = co_await std::move(loading);
            if (!self) {
                co_return;
            }
            setFiles(std::move(files));
        } catch (...) {
            if (self) {
                setFailure(std::current_exception(), Phase::failed);
            }
            co_return;
        }
    }
    try {
        setCompanionState(m_store.loadState());
    } catch (...) {
        setFailure(std::current_exception(), Phase::failed);
        co_return;
    }
    const QList<StoredAccount> eligible = eligibleAccounts();
    if (eligible.isEmpty()) {
        setPhase(Phase::needsAppSetup);
    } else if (eligible.size() == 1) {
        // A single eligible account skips the account list and goes straight to selecting it.
        co_await selectAccount(eligible.constFirst());
    } else {
        setPhase(Phase::chooseAccount);
    }
}

QCoro::Task<> ShareViewModel::selectAccount(StoredAccount account)
{
    // Any MFA challenge left pending from an earlier account is dropped before this account is
    // used.
    m_client.clearPendingMfa();
    setRequiresMfa(false);
    setVerificationCode({});
    std::optional<StoredAccount> stored;
    try {
        // The account is re-read by id, so a stale copy passed in from the view is never unlocked
        // or listed.
        stored = findAccount(m_store.loadState(), account.id);
    } catch (...) {
        // The setup step says what to do next; the read error would not.
    }
    if (!stored) {
        setPhase(Phase::needsAppSetup);
        co_return;
    }
    // Session, list and search are cleared, so nothing from a previous Engineer remains on screen.
    setSelectedAccount(stored);
    setSelectedSession(std::nullopt);
    setSessions({});
    setSearchText({});
    setErrorMessage(std::nullopt);
    // A locked account stops at the unlock step with an empty password field, and no listing is
    // attempted.
    if (isLocked(*stored)) {
        setPassword({});
        setPhase(Phase::unlockAccount);
        co_return;
    }
    co_await loadSessions(*stored);
}

QCoro::Task<> ShareViewModel::loadSessions(StoredAccount account)
{
    const QPointer<ShareViewModel> self(this);
    setPhase(Phase::loadingSessions);
    setErrorMessage(std::nullopt);
    try {
        co_await fetchSessions(std::move(account));
    } catch (...) {
        if (self) {
            // A listing failure returns to the account list with the error text.
            setFailure(std::current_exception(), Phase::chooseAccount);
        }
    }
}

QCoro::Task<> ShareViewModel::fetchSessions(StoredAccount account)
{
    const QPointer<ShareViewModel> self(this);
    auto listing = m_client.sessions(std::move(account), false);
    QList<EligibleSession> sessions = co_await std::move(listing);
    if (!self) {
        // Throwing unwinds into the caller's catch, where the caller's own self check then does
        // nothing.
        throw CancellationError();
    }
    setSessions(std::move(sessions));
    setPhase(Phase::chooseSession);
}

QCoro::Task<> ShareViewModel::unlock()
{
    if (m_phase != Phase::unlockAccount || !m_selectedAccount) {
        co_return;
    }
    // With MFA the code must be exactly six graphemes, so "12345" returns without any change;
    // otherwise any non-empty password is enough.
    const bool ready =
        m_requiresMfa ? characterCount(m_verificationCode) == codeCharacters : !m_password.isEmpty();
    if (!ready) {
        co_return;
    }
    const QPointer<ShareViewModel> self(this);
    // The phase leaves unlockAccount before the first await, so a second call from Return and the
    // button together fails the guard above.
    setPhase(Phase::loadingSessions);
    setErrorMessage(std::nullopt);
    try {
        // m_requiresMfa picks the call: the pending challenge is verified with the code, or the
        // selected account is unlocked with the password.
        auto unlocking = m_requiresMfa ? m_client.verifyMfa(m_verificationCode)
                                       : m_client.unlockWithPassword(*m_selectedAccount, m_password);
        StoredAccount account = co_await std::move(unlocking);
        if (!self) {
            co_return;
        }
        setSelectedAccount(account);
        setPassword({});
        setVerificationCode({});
        setRequiresMfa(false);
        // The state is re-read so that companionState and eligibleAccounts reflect the store after
        // the unlock.
        setCompanionState(m_store.loadState());
        // A listing failure here is caught below and returns to the unlock step with its message.
        co_await fetchSessions(std::move(account));
    } catch (const MacMfaRequired &) {
        if (self) {
            setPassword({});
            setRequiresMfa(true);
            setPhase(Phase::unlockAccount);
        }
    } catch (...) {
        if (self) {
            setPassword({});
            setVerificationCode({});
            // A wrong code keeps the code entry: the challenge is still pending.
            setFailure(std::current_exception(), Phase::unlockAccount);
        }
    }
}

void ShareViewModel::changeEngineer()
{
    // Search text is kept here; selectAccount clears it once another account is chosen.
    m_client.clearPendingMfa();
    setRequiresMfa(false);
    setVerificationCode({});
    setSelectedAccount(std::nullopt);
    setSelectedSession(std::nullopt);
    setSessions({});
    setPassword({});
    setErrorMessage(std::nullopt);
    setPhase(Phase::chooseAccount);
}

// --- Sessions --------------------------------------------------------------------------------

void ShareViewModel::selectSession(EligibleSession session)
{
    // There is no phase guard: the view calls this only from the session list.
    setSelectedSession(std::move(session));
    setPhase(Phase::confirm);
}

void ShareViewModel::backToSessions()
{
    // A late click after the account locked must not skip the unlock step.
    if (m_phase != Phase::confirm) {
        return;
    }
    setSelectedSession(std::nullopt);
    setPhase(Phase::chooseSession);
}

QCoro::Task<> ShareViewModel::revalidateSelection()
{
    // Only the session list and the confirm step are checked, and only when an account is
    // selected; other phases have their own flow.
    if ((m_phase != Phase::chooseSession && m_phase != Phase::confirm) || !m_selectedAccount) {
        co_return;
    }
    std::optional<StoredAccount> stored;
    try {
        stored = findAccount(m_store.loadState(), m_selectedAccount->id);
    } catch (...) {
        setSessions({});
        setSelectedSession(std::nullopt);
        setFailure(std::current_exception(), Phase::unlockAccount);
        co_return;
    }
    // An account that is still present and unlocked leaves everything as it is.
    if (stored && !isLocked(*stored)) {
        co_return;
    }
    setSessions({});
    setSelectedSession(std::nullopt);
    setPassword({});
    setPhase(Phase::unlockAccount);
    setErrorMessage(ShareStrings::accountLocked());
}

// --- Queuing and hand-off --------------------------------------------------------------------

QCoro::Task<> ShareViewModel::queueDelivery()
{
    // A set m_queuedJobID makes this run at most once per model, even if the phase later returns
    // to confirm.
    if (m_phase != Phase::confirm || m_queuedJobID || !m_selectedAccount || !m_selectedSession) {
        co_return;
    }
    // Set before anything is awaited: a second send finds the phase changed.
    setPhase(Phase::queuing);
    setErrorMessage(std::nullopt);
    // The id is created before staging so every staged copy lands under this job's id.
    const QUuid jobID = QUuid::createUuid();

    std::optional<StoredAccount> stored;
    try {
        // The account is read again because it may have locked between the confirm screen and the
        // click.
        stored = findAccount(m_store.loadState(), m_selectedAccount->id);
    } catch (...) {
        setFailure(std::current_exception(), Phase::confirm);
        co_return;
    }
    if (!stored || isLocked(*stored)) {
        setSessions({});
        setSelectedSession(std::nullopt);
        setPhase(Phase::unlockAccount);
        setErrorMessage(ShareStrings::unlockBeforeSending());
        co_return;
    }

    const EligibleSession session = *m_selectedSession;
    QList<QString> stagedPaths;
    try {
        UploadJob job;
        job.id = jobID;
        job.accountID = stored->id;
        job.bookingID = session.id;
        job.artistName = session.artistName;
        job.studioName = session.studioName;
        job.sessionLabel = session.scheduleSummary();
        job.status = UploadJobStatus::queued;
        job.heldForPayment = session.heldForPayment;
        job.createdAt = m_clock.now();
        job.updatedAt = job.createdAt;
        // std::as_const keeps the range-for from detaching the shared QList.
        for (const ValidatedFile &file : std::as_const(m_files)) {
            QueuedFile queued;
            queued.id = file.id;
            queued.originalName = file.displayName;
            // A path is appended only after its stageFile succeeds, so stagedPaths[i] always
            // belongs to m_files[i], and a failing stage adds nothing.
            queued.stagedRelativePath = m_store.stageFile(jobID, file.id, file.url, file.displayName);
            stagedPaths.append(queued.stagedRelativePath);
            queued.size = file.size;
            queued.status = QueuedFileStatus::queued;
            job.files.append(queued);
        }
        // The job is saved only after every file is staged; any throw up to here goes to
        // undoStaging.
        m_store.appendJob(job);
    } catch (...) {
        undoStaging(jobID, stagedPaths, std::current_exception());
        co_return;
    }
    // The job id is set only once the job is saved. The share folder is no longer needed because
    // the files now sit in the job's staging area.
    m_queuedJobID = jobID;
    removeShareFolder();
    co_await openQueuedJob();
}

void ShareViewModel::undoStaging(const QUuid &jobID, const QList<QString> &stagedPaths,
                                 const std::exception_ptr &failure)
{
    // Staged paths and m_files are paired by index, since both were filled in order. Each failed
    // move back is ignored here and detected by the disk check below.
    for (qsizetype index = 0; index < stagedPaths.size(); ++index) {
        try {
            m_store.unstageFile(stagedPaths[index], m_files[index].url);
        } catch (...) {
            // Found missing below.
        }
    }
    // Counted on disk rather than by the moves undone: a copy may have left the share
    // folder in a step that failed.
    const bool restored = std::all_of(m_files.cbegin(), m_files.cend(), [](const ValidatedFile &file) {
        // lstat does not follow links, so a symlink left in a file's place does not count as
        // restored. An empty m_files counts as restored.
        struct stat info {};
        return ::lstat(QFile::encodeName(file.url.toLocalFile()).constData(), &info) == 0 &&
               S_ISREG(info.st_mode);
    });
    try {
        m_store.removeQueuedJob(jobID);
    } catch (...) {
        // A folder left behind holds no job: only space is lost.
    }
    // When every file is back, the same files can be sent again from the confirm step.
    if (restored) {
        setFailure(failure, Phase::confirm);
        return;
    }
    // A copy that could not come back cannot be sent: the files are read again from
    // where the user shared them.
    removeShareFolder();
    setFiles({});
    setFailure(failure, Phase::failed);
}

QCoro::Task<> ShareViewModel::openQueuedJob()
{
    if (!m_queuedJobID || m_isOpeningApp) {
        co_return;
    }
    const QPointer<ShareViewModel> self(this);
    setIsOpeningApp(true);
    setErrorMessage(std::nullopt);
    // The job id travels as the id query of an upload URL built in strict mode.
    const QUrl url(AppUrl::scheme() + QStringLiteral("://upload?id=") + JSONValue::uuidText(*m_queuedJobID),
                   QUrl::StrictMode);
    bool opened = false;
    try {
        auto opening = m_openContainingApp(url);
        // A throwing launcher counts as not opened, like a false result.
        opened = co_await std::move(opening);
    } catch (...) {
        // Not opened: the job waits in the queue either way.
    }
    if (!self) {
        co_return;
    }
    if (opened) {
        // The finish callback may destroy the model, hence the second self check before touching
        // isOpeningApp.
        finishRequest();
        if (!self) {
            co_return;
        }
    } else {
        // The job stays queued with m_queuedJobID set, so a later openQueuedJob can try the
        // hand-off again.
        setPhase(Phase::queued);
        setErrorMessage(ShareStrings::savedInQueue());
    }
    setIsOpeningApp(false);
}

QCoro::Task<> ShareViewModel::openApp(QUrl url)
{
    if (m_isOpeningApp) {
        co_return;
    }
    const QPointer<ShareViewModel> self(this);
    setIsOpeningApp(true);
    bool opened = false;
    try {
        // A throw from the launcher leaves opened false.
        auto opening = m_openContainingApp(std::move(url));
        opened = co_await std::move(opening);
    } catch (...) {
    }
    if (!self) {
        co_return;
    }
    if (opened) {
        // The files are given up: the user shares them again once signed in.
        removeShareFolder();
        finishRequest();
        if (!self) {
            co_return;
        }
    } else {
        // m_phase is passed as the failure phase, so the user stays on the current screen with the
        // message.
        setFailure(std::make_exception_ptr(VelbrookError::configuration(ShareStrings::appCouldNotOpen())),
                   m_phase);
    }
    setIsOpeningApp(false);
}

QCoro::Task<> ShareViewModel::openAppSetup()
{
    // The sign-in URL goes through openApp, which gives up the shared files once the app opens.
    co_await openApp(QUrl(AppUrl::scheme() + QStringLiteral("://signin"), QUrl::StrictMode));
}

QCoro::Task<> ShareViewModel::openReauthentication(OAuthProvider provider)
{
    if (!m_selectedAccount) {
        co_return;
    }
    // A URL that cannot be built becomes a failure message on the unlock step instead of an open
    // attempt.
    const std::optional<QUrl> url = reauthenticationURL(m_selectedAccount->id, provider);
    if (!url) {
        setFailure(
            std::make_exception_ptr(VelbrookError::configuration(ShareStrings::secureSignInUnavailable())),
            Phase::unlockAccount);
        co_return;
    }
    co_await openApp(*url);
}

std::optional<QUrl> ShareViewModel::reauthenticationURL(const QString &accountID, OAuthProvider provider)
{
    // Encoded here rather than by QUrlQuery, which leaves "+" as it is: a reader that
    // takes the query as form data would turn it into a space.
    const QString query =
        QStringLiteral("accountID=") + QString::fromLatin1(QUrl::toPercentEncoding(accountID)) +
        QStringLiteral("&provider=") + QString::fromLatin1(QUrl::toPercentEncoding(rawValue(provider)));
    QUrl url;
    url.setScheme(AppUrl::scheme());
    url.setHost(QStringLiteral("reauth"));
    url.setQuery(query, QUrl::StrictMode);
    // Strict parsing can leave the URL invalid, which callers get as nullopt.
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

// --- Retry and the end of the request -----------------------------------------------------------

QCoro::Task<> ShareViewModel::retry()
{
    // Without files, retry repeats the whole start, including the intake.
    if (m_files.isEmpty()) {
        co_await start();
        co_return;
    }
    try {
        setCompanionState(m_store.loadState());
    } catch (...) {
        setFailure(std::current_exception(), Phase::failed);
        co_return;
    }
    // Even one account is shown as a list here: going straight on would repeat what failed.
    setPhase(eligibleAccounts().isEmpty() ? Phase::needsAppSetup : Phase::chooseAccount);
    setErrorMessage(std::nullopt);
}

void ShareViewModel::close()
{
    // A pending challenge is dropped on every close, queued or not.
    m_client.clearPendingMfa();
    // Without a queued job, the request is cancelled: the intake stops and the share folder is
    // removed.
    if (!m_queuedJobID) {
        cancel();
        return;
    }
    finishRequest();
}

QCoro::Task<> ShareViewModel::cancel()
{
    // The intake is stopped and the folder removed before the request ends, since ending it may
    // tear down the model.
    m_intake->cancel();
    removeShareFolder();
    cancelRequest(std::make_exception_ptr(CancellationError()));
    co_return;
}

void ShareViewModel::setFailure(const std::exception_ptr &error, Phase phase)
{
    // The message is set before the phase, so a view reacting to the phase change already sees the
    // text.
    setErrorMessage(describe(error, ShareStrings::deliveryNotPrepared()));
    setPhase(phase);
}

void ShareViewModel::removeShareFolder()
{
    try {
        // Removes the folder filed under m_shareID, the same id the intake wrote to.
        m_store.removeIncomingShare(m_shareID);
    } catch (...) {
        // Left for the next clean-up; the request goes on.
    }
}

// The request ends once: a hand-off that completes after a cancel must not turn it into
// a completion, nor a second close into a second end.
void ShareViewModel::finishRequest()
{
    // This flag is shared with cancelRequest, so whichever of the two runs first is the only one
    // to end the request.
    if (m_requestEnded) {
        return;
    }
    m_requestEnded = true;
    m_finishRequest();
}

void ShareViewModel::cancelRequest(std::exception_ptr error)
{
    if (m_requestEnded) {
        return;
    }
    m_requestEnded = true;
    m_cancelRequest(std::move(error));
}

} // namespace velbrook

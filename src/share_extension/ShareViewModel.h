#pragma once

#include "foundation/api/EligibleSession.h"
#include "foundation/api/OAuthProvider.h"
#include "foundation/base/CancellationToken.h"
#include "foundation/base/Clock.h"
#include "foundation/state/CompanionState.h"
#include "share_extension/IntakeSource.h"
#include "share_extension/ValidatedFile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace velbrook {

class ContainingAppLauncher;
class SharedStore;
class VelbrookClient;

// The one model of a share request, on the main thread. It reads and validates the
// shared files, picks and unlocks the Engineer account, lists the account's sessions,
// queues one job for the chosen session and hands over to the app; it never uploads.
//
// Every user action is one operation. Operations catch their own failures, put the text
// into errorMessage and move to the phase that fits, so a view starts one and drops its
// task; an operation that outlives the model stops at its next step. Each change signal
// fires only when its value changes.
class ShareViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(velbrook::ShareViewModel::Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QList<velbrook::ValidatedFile> files READ files NOTIFY filesChanged)
    Q_PROPERTY(velbrook::CompanionState companionState READ companionState NOTIFY companionStateChanged)
    Q_PROPERTY(QList<velbrook::EligibleSession> sessions READ sessions NOTIFY sessionsChanged)
    Q_PROPERTY(std::optional<velbrook::StoredAccount> selectedAccount READ selectedAccount NOTIFY
                   selectedAccountChanged)
    Q_PROPERTY(std::optional<velbrook::EligibleSession> selectedSession READ selectedSession NOTIFY
                   selectedSessionChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString verificationCode READ verificationCode WRITE setVerificationCode NOTIFY
                   verificationCodeChanged)
    Q_PROPERTY(bool requiresMfa READ requiresMfa NOTIFY requiresMfaChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isOpeningApp READ isOpeningApp NOTIFY isOpeningAppChanged)
    Q_PROPERTY(
        QList<velbrook::StoredAccount> eligibleAccounts READ eligibleAccounts NOTIFY eligibleAccountsChanged)
    Q_PROPERTY(QList<velbrook::EligibleSession> filteredSessions READ filteredSessions NOTIFY
                   filteredSessionsChanged)
    Q_PROPERTY(qint64 totalBytes READ totalBytes NOTIFY totalBytesChanged)

public:
    // The step the share is at; each has its own screen.
    enum class Phase {
        loadingFiles,
        // No Engineer account on this computer: the app's sign-in can be opened.
        needsAppSetup,
        chooseAccount,
        // The password, or the code while requiresMfa; or a web sign-in in the app.
        unlockAccount,
        // An unlock or a session listing in progress.
        loadingSessions,
        chooseSession,
        confirm,
        // Staging, queuing and the hand-off.
        queuing,
        // The job is saved but the app did not open.
        queued,
        // The shared files or the state file cannot be read.
        failed,
    };
    Q_ENUM(Phase)

    // Opens an app URL with the app the share tool belongs to; true only when it opened.
    using OpenContainingApp = std::function<QCoro::Task<bool>(QUrl url)>;
    // Ends the share request: completed, or cancelled with the error that says why.
    using FinishRequest = std::function<void()>;
    using CancelRequest = std::function<void(std::exception_ptr error)>;

    // The store, the client and the clock must outlive the model.
    ShareViewModel(QList<std::shared_ptr<IntakeSource>> extensionItems, SharedStore &store,
                   VelbrookClient &client, OpenContainingApp openContainingApp, FinishRequest finishRequest,
                   CancelRequest cancelRequest, const Clock &clock = Clock::system(),
                   QObject *parent = nullptr);

    // The hand-off through `launcher`, which must outlive the model.
    static OpenContainingApp openingWith(const ContainingAppLauncher &launcher);

    // --- Published values ----------------------------------------------------------------

    Phase phase() const { return m_phase; }
    const QList<ValidatedFile> &files() const { return m_files; }
    // The state file as last read by start(), retry() or a successful unlock().
    const CompanionState &companionState() const { return m_companionState; }
    const QList<EligibleSession> &sessions() const { return m_sessions; }
    const std::optional<StoredAccount> &selectedAccount() const { return m_selectedAccount; }
    const std::optional<EligibleSession> &selectedSession() const { return m_selectedSession; }
    const QString &password() const { return m_password; }
    void setPassword(QString password);
    const QString &verificationCode() const { return m_verificationCode; }
    void setVerificationCode(QString code);
    bool requiresMfa() const { return m_requiresMfa; }
    const QString &searchText() const { return m_searchText; }
    void setSearchText(QString text);
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    // A hand-off to the app is in flight.
    bool isOpeningApp() const { return m_isOpeningApp; }

    // The stored accounts with an Engineer identity, in stored order.
    QList<StoredAccount> eligibleAccounts() const;
    // The sessions whose artist, studio, room, service or date contains the search text
    // (trimmed, any letter case).
    QList<EligibleSession> filteredSessions() const;
    qint64 totalBytes() const;

    // Whether the account needs an unlock now, by the model's clock: views ask here and
    // never read the time themselves.
    bool isLocked(const StoredAccount &account) const;

    const QUuid &shareID() const { return m_shareID; }
    // The job this share queued; set once, never cleared.
    const std::optional<QUuid> &queuedJobID() const { return m_queuedJobID; }

    // --- Operations ----------------------------------------------------------------------

    // Reads the shared files unless they are held, reads the state and goes on by the
    // number of eligible accounts: none, setup; one, that account; more, the list.
    QCoro::Task<> start();
    QCoro::Task<> selectAccount(StoredAccount account);
    // Only on the unlock step with the password, or the six-character code, typed: so
    // Return and the button together start one unlock.
    QCoro::Task<> unlock();
    QCoro::Task<> loadSessions(StoredAccount account);
    void changeEngineer();
    void selectSession(EligibleSession session);
    // The confirm step's way back to the session list, keeping the list and the search.
    void backToSessions();
    // The views call it every second: leaves the session list or the confirm step for the
    // unlock step once the account has locked or gone.
    QCoro::Task<> revalidateSelection();
    // Stages the files, queues the job and hands off; only on the confirm step, once.
    QCoro::Task<> queueDelivery();
    QCoro::Task<> openQueuedJob();
    QCoro::Task<> openAppSetup();
    QCoro::Task<> openReauthentication(OAuthProvider provider);
    // One hand-off at a time: a second request while one is in flight is dropped.
    QCoro::Task<> openApp(QUrl url);
    QCoro::Task<> retry();
    // Completes the request once a job was queued, else cancels it.
    void close();
    QCoro::Task<> cancel();

    // "velbrook-mac://reauth" with the account id and the provider, each encoded.
    static std::optional<QUrl> reauthenticationURL(const QString &accountID, OAuthProvider provider);

signals:
    void phaseChanged();
    void filesChanged();
    void companionStateChanged();
    void sessionsChanged();
    void selectedAccountChanged();
    void selectedSessionChanged();
    void passwordChanged();
    void verificationCodeChanged();
    void requiresMfaChanged();
    void searchTextChanged();
    void errorMessageChanged();
    void isOpeningAppChanged();
    void eligibleAccountsChanged();
    void filteredSessionsChanged();
    void totalBytesChanged();

private:
    template <typename T> void assign(T &member, T value, void (ShareViewModel::*changed)())
    {
        if (member == value) {
            return;
        }
        member = std::move(value);
        emit(this->*changed)();
    }

    void setPhase(Phase phase);
    void setFiles(QList<ValidatedFile> files);
    void setCompanionState(CompanionState state);
    void setSessions(QList<EligibleSession> sessions);
    void setSelectedAccount(std::optional<StoredAccount> account);
    void setSelectedSession(std::optional<EligibleSession> session);
    void setRequiresMfa(bool required);
    void setErrorMessage(std::optional<QString> message);
    void setIsOpeningApp(bool opening);

    // The error's own words (never a path, an address or a token), else the fallback.
    void setFailure(const std::exception_ptr &error, Phase phase);
    QCoro::Task<> fetchSessions(StoredAccount account);
    // After a send that failed: the staged copies go back to the share folder, so the
    // same files can be sent again, and the job's folder goes.
    void undoStaging(const QUuid &jobID, const QList<QString> &stagedPaths,
                     const std::exception_ptr &failure);
    void removeShareFolder();
    void finishRequest();
    void cancelRequest(std::exception_ptr error);

    const QList<std::shared_ptr<IntakeSource>> m_extensionItems;
    SharedStore &m_store;
    VelbrookClient &m_client;
    const OpenContainingApp m_openContainingApp;
    const FinishRequest m_finishRequest;
    const CancelRequest m_cancelRequest;
    const Clock &m_clock;
    const QUuid m_shareID = QUuid::createUuid();
    std::optional<QUuid> m_queuedJobID;
    // Stops reading the shared files once the request is cancelled.
    const std::shared_ptr<CancellationToken> m_intake = std::make_shared<CancellationToken>();
    bool m_requestEnded = false;

    Phase m_phase = Phase::loadingFiles;
    QList<ValidatedFile> m_files;
    CompanionState m_companionState = CompanionState::empty();
    QList<EligibleSession> m_sessions;
    // Each session's searched fields in lower case, in the order of m_sessions: folded once
    // per list, as a keystroke would otherwise lower every name again, however long.
    QList<QStringList> m_searchFields;
    std::optional<StoredAccount> m_selectedAccount;
    std::optional<EligibleSession> m_selectedSession;
    QString m_password;
    QString m_verificationCode;
    bool m_requiresMfa = false;
    QString m_searchText;
    std::optional<QString> m_errorMessage;
    bool m_isOpeningApp = false;
};

} // namespace velbrook

/*
 * Exercises the app model's owner and Engineer actions: Studio enrolment, account removal,
 * retrying and removing upload jobs, and switching or selecting accounts. Each test builds a fresh
 * AppModelRig, often through StudioSetup, and drives one model call to completion with runSync. It
 * then checks the stored CompanionState, the model's error and selection, and the requests
 * recorded by the service and auth doubles. The rig's clock is advanced by hand to cross time
 * windows, and every test needs the private bus that initTestCase checks first.
 */
#include "support/AppModelRig.h"
#include "support/PrivateBus.h"
#include "support/StoredJobs.h"

#include <QTest>

using namespace velbrook;
using namespace velbrook::test;

namespace {
// A Studio owner signed in through the model, and two Engineers of the Studio.
struct StudioSetup {
    // Ids the rig returns for each user; tests compare them with stored account ids, the selection
    // and the enrolment's ownerAccountID.
    QString owner;
    QString engineerA;
    QString engineerB;

    // The users are added before the sign-in so they exist on the auth double. The Engineers get
    // ids 11 and 12, which the enrolment test expects back in the roster in that order. If the
    // owner cannot sign in, qFatal aborts the whole run, because every test built on this setup
    // relies on the owner being selected.
    explicit StudioSetup(AppModelRig &rig)
    {
        owner = rig.addOwnerUser(QStringLiteral("owner@example.com"));
        engineerA = rig.addEngineerUser(QStringLiteral("a@example.com"), 11);
        engineerB = rig.addEngineerUser(QStringLiteral("b@example.com"), 12, QStringLiteral("Bo"));
        if (!runSync(rig.model->signIn(QStringLiteral("owner@example.com"), rig.password,
                                       SignInIntent::studioOwner()))) {
            qFatal("the owner could not sign in");
        }
    }
};
} // namespace

class TestAppModelActions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A QFAIL in initTestCase stops the class before any test runs, so a missing bus shows up
        // as one failure.
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
    }

    void enrolmentNeedsAFreshOwner_data()
    {
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("enrols");
        // The rows straddle the freshness limit: 300 s after sign-in still enrols and 301 s
        // refuses, so the limit includes 300.
        QTest::newRow("300 s after sign-in") << 300 << true;
        QTest::newRow("301 s after sign-in") << 301 << false;
    }

    void enrolmentNeedsAFreshOwner()
    {
        QFETCH(int, age);
        QFETCH(bool, enrols);
        AppModelRig rig;
        const StudioSetup studio(rig);
        // The count is taken before the clock moves, so it reflects the owner sign-in alone.
        QCOMPARE(rig.service.requests("GET", QStringLiteral("/api/mac/sessions")).size(), 0); // no Engineer
        const StoredAccount owner = *rig.model->selectedAccount();
        rig.clock.advance(age);
        // A preset message lets the refused row show that refusal leaves it untouched, and the
        // accepted row show that enrolment clears it.
        rig.model->setErrorMessage(QStringLiteral("earlier"));

        runSync(rig.model->enrollStudio(owner, 7));

        const CompanionState state = rig.store.loadState();
        QCOMPARE(state.enrolledStudio.has_value(), enrols);
        QVERIFY(!rig.model->isLoading());
        if (!enrols) {
            // On refusal the model asks for a fresh owner sign-in instead, and no roster is
            // fetched.
            QCOMPARE(rig.model->requestedSignInIntent(), std::optional(SignInIntent::studioOwner()));
            QCOMPARE(rig.model->errorMessage(), std::optional(QStringLiteral("earlier")));
            QVERIFY(rig.service.requests("GET", QStringLiteral("/api/mac/studio-roster")).isEmpty());
            return;
        }
        QCOMPARE(rig.model->errorMessage(), std::nullopt);
        // Studio 7 is expected under the name North Room, with enrolledAt set to the advanced
        // clock rather than the sign-in time.
        QCOMPARE(state.enrolledStudio->studio, (OwnedStudio{7, QStringLiteral("North Room")}));
        QCOMPARE(state.enrolledStudio->ownerAccountID, studio.owner);
        QCOMPARE(state.enrolledStudio->enrolledAt, rig.clock.now());
        QList<qint64> roster;
        for (const EngineerIdentity &identity : state.enrolledStudio->roster) {
            roster.append(identity.id);
        }
        QCOMPARE(roster, (QList<qint64>{11, 12}));
        // After the call, the model's in-memory state must equal what the store now holds.
        QCOMPARE(rig.model->state(), state);
    }

    void accountRemovalRefusals_data()
    {
        QTest::addColumn<bool>("enrolledOwner");
        QTest::addColumn<int>("age");
        QTest::addColumn<int>("jobStatus");   // -1: no job
        QTest::addColumn<QString>("refusal"); // "" = removed

        // Shared refusal text for deliveries still queued or uploading; a delivered job does not
        // block removal.
        const QString busy =
            QStringLiteral("Finish or remove this Engineer’s active deliveries before removing the account.");
        // Statuses are stored in the table as int so that the same column can also hold -1 for no
        // job.
        const auto s = [](UploadJobStatus status) {
            return static_cast<int>(status);
        };
        QTest::newRow("queued delivery") << false << 0 << s(UploadJobStatus::queued) << busy;
        QTest::newRow("uploading delivery") << false << 0 << s(UploadJobStatus::uploading) << busy;
        QTest::newRow("delivered delivery") << false << 0 << s(UploadJobStatus::delivered) << "";
        // An enrolled owner can be removed only while the sign-in is fresh: 400 s is past the
        // limit, 10 s is inside it.
        QTest::newRow("enrolled owner after 400 s")
            << true << 400 << -1 << "Unlock the enrolled Studio owner again before removing this account.";
        QTest::newRow("enrolled owner within the window") << true << 10 << -1 << "";
    }

    void accountRemovalRefusals()
    {
        QFETCH(bool, enrolledOwner);
        QFETCH(int, age);
        QFETCH(int, jobStatus);
        QFETCH(QString, refusal);
        AppModelRig rig;
        const StudioSetup studio(rig);
        QString removed = studio.owner;
        // In the enrolled rows the owner itself is removed; otherwise Engineer a is signed in
        // through the client and becomes the account to remove.
        if (enrolledOwner) {
            runSync(rig.model->enrollStudio(*rig.model->selectedAccount(), 7));
            QVERIFY(rig.store.loadState().enrolledStudio);
        } else {
            rig.signInThroughClient(QStringLiteral("a@example.com"), false);
            removed = studio.engineerA;
        }
        if (jobStatus >= 0) {
            // The job is written straight to the store and picked up by reloadState, so the model
            // sees it without the share tool.
            rig.store.mutate([&](CompanionState &state) {
                state.jobs = {queuedJob(removed, rig.clock.now(), static_cast<UploadJobStatus>(jobStatus))};
            });
        }
        runSync(rig.model->reloadState());
        // The clock moves after the reload, so only the removal call sees the elapsed time.
        rig.clock.advance(age);
        const StoredAccount account = *rig.stored(removed);

        runSync(rig.model->removeAccount(account));

        // A refused removal keeps the stored account and never calls logout on the auth double.
        if (!refusal.isEmpty()) {
            QCOMPARE(rig.model->errorMessage(), std::optional(refusal));
            QVERIFY(rig.stored(removed));
            QVERIFY(rig.auth.requests("POST", QStringLiteral("/auth/v1/logout")).isEmpty());
            return;
        }
        QCOMPARE(rig.model->errorMessage(), std::nullopt);
        // A completed removal deletes the account and its vault token, leaves no enrolment and
        // moves the selection off the removed id.
        QVERIFY(!rig.stored(removed));
        QVERIFY(!runSync(rig.vault.loadToken(removed)));
        QVERIFY(!rig.store.loadState().enrolledStudio);
        QVERIFY(rig.model->selectedAccountID() != removed);
    }

    void jobActionsOnlyForTheSelectedUnlockedAccount_data()
    {
        QTest::addColumn<bool>("retry"); // else remove
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("acts");

        // Six rows: retry and remove, each tried on the account's own job, on another account's
        // job, and on a locked account.
        for (const bool retry : {true, false}) {
            const char *name = retry ? "retry" : "remove";
            QTest::addRow("%s own job", name) << retry << true << false << true;
            QTest::addRow("%s another account's job", name) << retry << false << false << false;
            QTest::addRow("%s while locked", name) << retry << true << true << false;
        }
    }

    void jobActionsOnlyForTheSelectedUnlockedAccount()
    {
        QFETCH(bool, retry);
        QFETCH(bool, own);
        QFETCH(bool, locked);
        QFETCH(bool, acts);
        AppModelRig rig;
        const QString user = rig.addEngineerUser(QStringLiteral("a@example.com"), 11);
        rig.signInThroughClient(QStringLiteral("a@example.com"), true);
        // The job starts out failed and carries an error, so a retry has both a status and a
        // message to reset.
        UploadJob job =
            queuedJob(own ? user : QStringLiteral("someone-else"), rig.clock.now(), UploadJobStatus::failed);
        job.errorMessage = QStringLiteral("The upload could not be completed.");
        rig.store.mutate([&](CompanionState &state) { state.jobs = {job}; });
        if (locked) {
            // Locking after the job is written and before reloadState leaves the account selected
            // but locked.
            rig.store.lockProtectedAccounts();
        }
        runSync(rig.model->reloadState());
        QCOMPARE(rig.model->selectedAccountID(), std::optional(user));

        runSync(retry ? rig.model->retryJob(job.id) : rig.model->removeJob(job.id));

        // No row shows an error, so a refused action is silent.
        QCOMPARE(rig.model->errorMessage(), std::nullopt);
        const std::optional<UploadJob> after = storedJob(rig.store, job.id);
        if (!acts) {
            // A refused action leaves the job exactly as written and starts no processing pass.
            QCOMPARE(after, std::optional(job));
            QCOMPARE(rig.processor.passes, 0);
        } else if (retry) {
            // A retry puts the job back in the queue and clears its error; the single pass it
            // triggers runs later, hence QTRY.
            QCOMPARE(after->status, UploadJobStatus::queued);
            QCOMPARE(after->errorMessage, std::nullopt);
            QTRY_COMPARE(rig.processor.passes, 1);
        } else {
            QVERIFY(!after);
        }
    }

    // On an enrolled Studio computer, switching Engineers locks every stored account, the owner
    // included, and clears the session list without fetching a new one.
    void switchingAccountsOnAStudioComputerLocksEveryone()
    {
        AppModelRig rig;
        const StudioSetup studio(rig);
        runSync(rig.model->enrollStudio(*rig.model->selectedAccount(), 7));
        // Engineer b is stored through the client so it can be selected later; a then signs in
        // through the model and loads its single session.
        rig.signInThroughClient(QStringLiteral("b@example.com"), true);
        QVERIFY(runSync(
            rig.model->signIn(QStringLiteral("a@example.com"), rig.password, SignInIntent::engineer())));
        QCOMPARE(rig.model->selectedAccountID(), std::optional(studio.engineerA));
        QCOMPARE(rig.model->sessions().size(), 1);
        // The fetches made so far are the baseline, because selecting b must add none.
        const qsizetype loads = rig.service.requests("GET", QStringLiteral("/api/mac/sessions")).size();

        runSync(rig.model->selectAccount(*rig.stored(studio.engineerB)));

        QCOMPARE(rig.model->selectedAccountID(), std::optional(studio.engineerB));
        QVERIFY(rig.model->sessions().isEmpty());
        for (const QString &id : {studio.owner, studio.engineerA, studio.engineerB}) {
            QVERIFY2(rig.isLocked(id), qPrintable(id));
        }
        QCOMPARE(rig.service.requests("GET", QStringLiteral("/api/mac/sessions")).size(), loads);
        // The switch is still written to the store as the active account.
        QCOMPARE(rig.store.loadState().activeAccountID, std::optional(studio.engineerB));
    }

    void selectingARemovedAccountShowsTheStoreRefusal()
    {
        AppModelRig rig;
        const QString user = rig.addEngineerUser(QStringLiteral("a@example.com"), 11);
        const StoredAccount account = rig.signInThroughClient(QStringLiteral("a@example.com"), false);
        // The copy carries an id that the store does not hold, as if the account had been removed
        // after the list was shown.
        StoredAccount ghost = account;
        ghost.id = QStringLiteral("removed-meanwhile");
        runSync(rig.model->reloadState());

        runSync(rig.model->selectAccount(ghost));

        // The store's refusal becomes the error, the active account stays the signed-in one, and
        // no sessions are fetched.
        QCOMPARE(rig.model->errorMessage(),
                 std::optional(QStringLiteral("That account is not stored on this Mac.")));
        QCOMPARE(rig.store.loadState().activeAccountID, std::optional(user));
        QVERIFY(rig.service.requests("GET", QStringLiteral("/api/mac/sessions")).isEmpty());
    }
};

QTEST_MAIN(TestAppModelActions)
#include "TestAppModelActions.moc"

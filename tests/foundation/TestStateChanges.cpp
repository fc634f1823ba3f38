/*
 * Checks, one operation at a time, how SharedStore changes the stored CompanionState and when it
 * refuses. Before each test slot, init fixes the manual clock and opens a store on a new file, so
 * no test sees another's state. A test seeds the whole state through mutate, calls one store
 * method, reads the state back with loadState, and compares fields against values derived from the
 * fixed clock. Refusals go through expectRefusal, which checks the error's case, its exact
 * message, and that the state file's bytes did not change. Data-driven tests take their cases by
 * column name from the matching _data slot.
 */
#include "foundation/store/SharedStore.h"
#include "foundation/base/VelbrookError.h"
#include "support/ManualClock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace velbrook;

namespace {

// Refusal texts compared exactly by expectRefusal, so any change of wording in the store must be
// made here as well.
const QString cannotRemoveOwner = QStringLiteral("Unlock the Studio owner before removing this account.");
const QString signInAsOwner = QStringLiteral("Sign in as the Studio owner again to change this setup.");
const QString ownerMustSignIn =
    QStringLiteral("The enrolled Studio owner must sign in again to change this setup.");

// The one Studio the helpers use: owner() owns it and enrolment() enrols it. enrollStudio's
// notOwner row keeps the name but changes the first value to 4 and is refused, so a matching name
// alone is not enough.
const OwnedStudio blueRoom{3, QStringLiteral("Blue Room")};

} // namespace

// Holds a temporary directory, a manual clock and the store under test; the helpers below build
// records whose times are relative to that clock.
class TestStateChanges : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // No test here advances it, so every now() within one test returns the same instant and expiry
    // times can be compared for equality.
    test::ManualClock m_clock;
    // Rebuilt by init for each test on a new file name inside the same directory.
    std::unique_ptr<SharedStore> m_store;

    QDateTime now() const { return m_clock.now(); }
    // A negative count gives a time after now, as the removingTheEnrolledOwner row with -5 uses.
    QDateTime secondsAgo(qint64 seconds) const { return now().addSecs(-seconds); }

    // An unlocked Engineer account; `addedAt` orders accounts in the state.
    StoredAccount account(const QString &id, int addedDay = 1) const
    {
        // Not a Studio owner by default and with one Engineer identity, which is what removal
        // looks for when it picks the next active account.
        StoredAccount result;
        result.id = id;
        result.email = id + QStringLiteral("@example.com");
        result.displayName = id;
        result.engineers = {{7, 3, QStringLiteral("Blue Room"), id, QStringLiteral("Engineer"), {}}};
        // addedDay is the day of the month at midnight UTC, so a smaller day sorts earlier and
        // equal days tie.
        result.addedAt = QDateTime(QDate(2026, 1, addedDay), QTime(0, 0), Qt::UTC);
        return result;
    }

    // Owns Blue Room, signed in `age` seconds ago and unlocked until the window ends.
    StoredAccount owner(qint64 age = 10, const QString &id = QStringLiteral("owner")) const
    {
        // Starts from an ordinary account, so it shares the id-derived email and name, then
        // becomes a Studio owner with no Engineer identity.
        StoredAccount result = account(id);
        result.kind = StoredAccountKind::studioOwner;
        result.engineers.clear();
        result.ownedStudios = {blueRoom};
        result.requiresPasswordOnSwitch = true;
        result.lastAuthenticatedAt = secondsAgo(age);
        // The unlock ends 300 s after the sign-in: with the default age of 10 the owner signed in
        // 10 s before now and stays unlocked until 290 s after now.
        result.interactiveUnlockExpiresAt = secondsAgo(age).addSecs(300);
        return result;
    }

    EnrolledStudio enrolment(const QString &ownerID = QStringLiteral("owner")) const
    {
        // Empty roster and a fixed enrolment time; tests that need a roster or another time change
        // the returned value.
        return {blueRoom, ownerID, {}, QDateTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC)};
    }

    void seed(const CompanionState &state)
    {
        // Replaces the stored state whole, so nothing from the previous content survives unless
        // `state` sets it.
        m_store->mutate([&](CompanionState &stored) { stored = state; });
    }

    CompanionState state() const { return m_store->loadState(); }

    QByteArray stateBytes() const
    {
        // Reads the raw file rather than loadState, so a refused change that still rewrote the
        // file with any difference, even in formatting, is caught.
        QFile file(m_store->stateURL().toLocalFile());
        // A file that cannot be opened, as before the first write, reads as empty, so before and
        // after can still be compared.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The change must fail with `message` and leave the file byte for byte as it was.
    void expectRefusal(const std::function<void()> &change, VelbrookError::Case errorCase,
                       const QString &message)
    {
        // Captured before the change runs, so the final comparison also covers a partial write
        // made before the throw.
        const QByteArray before = stateBytes();
        try {
            change();
            // Reached only if `change` returns normally; an exception of another type than
            // VelbrookError is not caught here and ends the test as an error.
            QFAIL("the change was accepted");
        } catch (const VelbrookError &error) {
            QCOMPARE(error.errorCase(), errorCase);
            QCOMPARE(error.message(), message);
        }
        // Runs after the catch; QFAIL returns from this function, so an accepted change never
        // reaches this comparison.
        QCOMPARE(stateBytes(), before);
    }

private slots:
    void init()
    {
        // Runs before every test slot, so each starts at the same instant.
        m_clock.set(QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC));
        // A new UUID as file name gives each test its own state file while m_dir lives for the
        // whole run; Id128 drops the braces and dashes.
        m_store = std::make_unique<SharedStore>(m_dir.filePath(QUuid::createUuid().toString(QUuid::Id128)),
                                                m_clock);
    }

    void upsertForcesPasswordOnSwitchOnlyWhileEnrolled_data()
    {
        // `enrolled` says whether a Studio is enrolled, `given` is the flag passed to upsert and
        // `stored` is the flag expected afterwards.
        QTest::addColumn<bool>("enrolled");
        QTest::addColumn<bool>("given");
        QTest::addColumn<bool>("stored");
        // While enrolled, the store sets the flag even when false is given.
        QTest::newRow("enrolled, false given") << true << false << true;
        // Without an enrolment the given value is stored as it is, in both directions.
        QTest::newRow("not enrolled, false given") << false << false << false;
        QTest::newRow("not enrolled, true given") << false << true << true;
    }

    void upsertForcesPasswordOnSwitchOnlyWhileEnrolled()
    {
        QFETCH(bool, enrolled);
        QFETCH(bool, given);
        QFETCH(bool, stored);
        CompanionState initial;
        if (enrolled) {
            initial.enrolledStudio = enrolment();
        }
        // The account list starts empty, so the upserted account is the first one.
        seed(initial);
        StoredAccount engineer = account(QStringLiteral("eng"));
        engineer.requiresPasswordOnSwitch = given;
        // false: upsert without making the account active.
        m_store->upsertAccount(engineer, false);
        QCOMPARE(state().accounts.first().requiresPasswordOnSwitch, stored);
    }

    void upsertMakeActiveLocksTheOtherProtectedAccounts()
    {
        // Days 1, 2 and 3 order the accounts, so after the upsert indices 0, 1 and 2 are
        // protected, open and new.
        StoredAccount protectedOne = account(QStringLiteral("protected"), 1);
        protectedOne.requiresPasswordOnSwitch = true;
        // Both are unlocked for 200 s; only the one that requires a password on switch is expected
        // to be locked when another account becomes active.
        protectedOne.interactiveUnlockExpiresAt = now().addSecs(200);
        StoredAccount open = account(QStringLiteral("open"), 2);
        open.interactiveUnlockExpiresAt = now().addSecs(200);
        StoredAccount previous = account(QStringLiteral("new"), 3);
        // Set so the test can see whether the replacement keeps anything of the stored record.
        previous.needsReauthentication = true;
        CompanionState initial;
        initial.accounts = {protectedOne, open, previous};
        seed(initial);

        StoredAccount signedIn = account(QStringLiteral("new"), 3);
        signedIn.requiresPasswordOnSwitch = true;
        signedIn.interactiveUnlockExpiresAt = now().addSecs(300);
        // Making "new" active locks the other protected account to distantPast, while the open one
        // keeps its time.
        m_store->upsertAccount(signedIn, true);

        const CompanionState after = state();
        QCOMPARE(after.activeAccountID, std::optional<QString>(QStringLiteral("new")));
        QCOMPARE(after.accounts[0].interactiveUnlockExpiresAt, std::optional(StoredAccount::distantPast()));
        QCOMPARE(after.accounts[1].interactiveUnlockExpiresAt, std::optional(now().addSecs(200)));
        // Replaced whole: the old re-authentication flag does not survive.
        QVERIFY(after.accounts[2] == signedIn);

        // Upserting without making the account active leaves the active account and its unlock
        // alone.
        m_store->upsertAccount(account(QStringLiteral("quiet"), 4), false);
        QCOMPARE(state().activeAccountID, std::optional<QString>(QStringLiteral("new")));
        // accounts[2] is still "new", because quiet's day 4 sorts after it.
        QCOMPARE(state().accounts[2].interactiveUnlockExpiresAt, std::optional(now().addSecs(300)));
    }

    // Order follows addedAt, and ties keep the order of first insertion: b and a share day 5 and
    // stay b before a, even though they are later upserted again as active.
    void upsertKeepsAccountsSortedAndStable()
    {
        m_store->upsertAccount(account(QStringLiteral("b"), 5), false);
        m_store->upsertAccount(account(QStringLiteral("a"), 5), false);
        m_store->upsertAccount(account(QStringLiteral("oldest"), 1), false);
        // Re-upserting existing ids replaces them in place rather than moving them to the end.
        m_store->upsertAccount(account(QStringLiteral("b"), 5), true);
        m_store->upsertAccount(account(QStringLiteral("a"), 5), true);

        QStringList order;
        for (const StoredAccount &stored : state().accounts) {
            order << stored.id;
        }
        QCOMPARE(order, QStringList({QStringLiteral("oldest"), QStringLiteral("b"), QStringLiteral("a")}));
    }

    void removingTheActiveAccountChoosesTheNext_data()
    {
        QTest::addColumn<QStringList>("remaining"); // ids; "eng" accounts have Engineer profiles
        QTest::addColumn<QString>("active");
        // "eng-b" keeps its Engineer identity, so it wins over owner-a, which comes earlier.
        QTest::newRow("an Engineer account preferred") << QStringList{"owner-a", "eng-b"} << "eng-b";
        // With no Engineer account left, the first remaining account becomes active.
        QTest::newRow("else the first account") << QStringList{"owner-a", "owner-c"} << "owner-a";
        // An empty expectation stands for no active account.
        QTest::newRow("none left") << QStringList{} << QString();
    }

    void removingTheActiveAccountChoosesTheNext()
    {
        QFETCH(QStringList, remaining);
        QFETCH(QString, active);
        CompanionState initial;
        // "leaving" is both first and active; the other accounts follow in row order.
        initial.accounts = {account(QStringLiteral("leaving"))};
        for (const QString &id : remaining) {
            StoredAccount other = account(id);
            // Each id not starting with "eng" loses its Engineer identity.
            if (!id.startsWith(u"eng")) {
                other.engineers.clear();
            }
            initial.accounts.append(other);
        }
        initial.activeAccountID = QStringLiteral("leaving");
        seed(initial);

        m_store->removeAccount(QStringLiteral("leaving"));
        const CompanionState after = state();
        // Only the removed account goes.
        QCOMPARE(after.accounts.size(), remaining.size());
        QCOMPARE(after.activeAccountID, active.isEmpty() ? std::nullopt : std::optional(active));
    }

    // Removing an inactive account leaves activeAccountID unchanged and keeps that account's
    // upload jobs.
    void removingAnotherAccountKeepsTheActiveOneAndTheJobs()
    {
        CompanionState initial;
        initial.accounts = {account(QStringLiteral("a")), account(QStringLiteral("b"))};
        initial.activeAccountID = QStringLiteral("b");
        UploadJob job;
        job.id = QUuid::createUuid();
        job.accountID = QStringLiteral("a");
        job.createdAt = job.updatedAt = now();
        initial.jobs = {job};
        seed(initial);

        m_store->removeAccount(QStringLiteral("a"));
        QCOMPARE(state().activeAccountID, std::optional<QString>(QStringLiteral("b")));
        // The job that belonged to the removed account "a" is still stored.
        QCOMPARE(state().jobs.size(), 1);
    }

    void removingTheEnrolledOwner_data()
    {
        QTest::addColumn<qint64>("signedInAgo");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<bool>("removed");
        // Within 300 s and unlocked, so the owner is removed.
        QTest::newRow("299 s ago") << qint64(299) << true << true;
        // A sign-in exactly 300 s ago still counts as recent; the unlock was extended to 120 s
        // after now, but the sign-in age is what decides.
        QTest::newRow("exactly 300 s ago, unlocked by a later extension") << qint64(300) << true << true;
        // Refused at 301 s, although the owner is still unlocked.
        QTest::newRow("301 s ago, unlocked by a later extension") << qint64(301) << true << false;
        // A sign-in time after now is refused.
        QTest::newRow("sign-in time in the future") << qint64(-5) << true << false;
        // A recent sign-in, but locked.
        QTest::newRow("recent but locked") << qint64(10) << false << false;
    }

    void removingTheEnrolledOwner()
    {
        QFETCH(qint64, signedInAgo);
        QFETCH(bool, unlocked);
        QFETCH(bool, removed);
        StoredAccount studioOwner = owner(signedInAgo);
        // Sets the unlock independently of the sign-in age that owner() used.
        studioOwner.interactiveUnlockExpiresAt = unlocked ? now().addSecs(120) : StoredAccount::distantPast();
        StoredAccount engineer = account(QStringLiteral("eng"));
        // The engineer is protected and unlocked, so finding it equal at the end shows that
        // removing the owner does not lock it.
        engineer.requiresPasswordOnSwitch = true;
        engineer.interactiveUnlockExpiresAt = now().addSecs(60);
        CompanionState initial;
        initial.accounts = {studioOwner, engineer};
        initial.enrolledStudio = enrolment();
        seed(initial);

        // Refused rows return here, after expectRefusal has also checked that the file is
        // unchanged.
        if (!removed) {
            expectRefusal([&] { m_store->removeAccount(QStringLiteral("owner")); },
                          VelbrookError::Case::authorization, cannotRemoveOwner);
            return;
        }
        m_store->removeAccount(QStringLiteral("owner"));
        const CompanionState after = state();
        // Removing the enrolled owner also ends the enrolment.
        QCOMPARE(after.enrolledStudio, std::nullopt);
        QCOMPARE(after.accounts.size(), 1);
        // Compared whole, so the engineer's flag and unlock time are unchanged.
        QVERIFY(after.accounts[0] == engineer);
    }

    void setActiveAccount()
    {
        CompanionState initial;
        initial.accounts = {account(QStringLiteral("a"))};
        seed(initial);
        // Only an id of a stored account is accepted.
        m_store->setActiveAccount(QStringLiteral("a"));
        QCOMPARE(state().activeAccountID, std::optional<QString>(QStringLiteral("a")));
        // An unknown id is refused as an authorization error and nothing is written.
        expectRefusal([&] { m_store->setActiveAccount(QStringLiteral("elsewhere")); },
                      VelbrookError::Case::authorization,
                      QStringLiteral("That account is not stored on this Mac."));
        // nullopt clears the active account rather than being refused.
        m_store->setActiveAccount(std::nullopt);
        QCOMPARE(state().activeAccountID, std::nullopt);
    }

    void enrollStudio_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::newRow("accepted") << QString();
        // The same owner enrolling again is accepted and replaces the stored enrolment.
        QTest::newRow("same owner enrols again") << "sameOwnerEnrolled";
        QTest::newRow("owner not stored") << "missing";
        // The owner has a Studio with the same name but another first value.
        QTest::newRow("owner does not own the Studio") << "notOwner";
        QTest::newRow("owner signed in 301 s ago") << "stale";
        // A stored mark for re-authentication is enough to refuse, whatever the unlock time.
        QTest::newRow("owner needs a new sign-in") << "locked";
        // Another owner's enrolment stands, so this owner may not replace it.
        QTest::newRow("another owner is enrolled") << "otherOwnerEnrolled";
    }

    void enrollStudio()
    {
        QFETCH(QString, problem);
        // 300 s is the oldest sign-in that is accepted; the stale row uses 301 s.
        StoredAccount studioOwner = owner(problem == u"stale" ? 301 : 300);
        // Unlocked for another 200 s in every row, so the stale row is refused on sign-in age
        // alone.
        studioOwner.interactiveUnlockExpiresAt = now().addSecs(200);
        if (problem == u"notOwner") {
            studioOwner.ownedStudios = {{4, QStringLiteral("Blue Room")}};
        }
        if (problem == u"locked") {
            studioOwner.needsReauthentication = true;
        }
        StoredAccount engineer = account(QStringLiteral("eng"));
        // Unlocked for 30 s; checked at the end to show that enrolment locks nobody.
        engineer.interactiveUnlockExpiresAt = now().addSecs(30);
        CompanionState initial;
        initial.accounts = {engineer};
        // In the missing row the owner is never stored.
        if (problem != u"missing") {
            initial.accounts.append(studioOwner);
        }
        if (problem == u"otherOwnerEnrolled") {
            // other-owner signed in 10 s ago, so only the existing enrolment makes this row fail.
            initial.accounts.append(owner(10, QStringLiteral("other-owner")));
            initial.enrolledStudio = enrolment(QStringLiteral("other-owner"));
        }
        if (problem == u"sameOwnerEnrolled") {
            initial.enrolledStudio = enrolment();
            // An older enrolment time, which the new enrolment must replace.
            initial.enrolledStudio->enrolledAt = secondsAgo(9000);
        }
        seed(initial);

        EnrolledStudio requested = enrolment();
        // A roster unlike the stored one, so the comparison below shows it was stored.
        requested.roster = {
            {8, 3, QStringLiteral("Blue Room"), QStringLiteral("Kai"), QStringLiteral("Engineer"), {}}};
        // Every row except accepted and sameOwnerEnrolled is refused with the same message.
        if (!problem.isEmpty() && problem != u"sameOwnerEnrolled") {
            expectRefusal([&] { m_store->enrollStudio(requested); }, VelbrookError::Case::authorization,
                          signInAsOwner);
            return;
        }
        m_store->enrollStudio(requested);
        const CompanionState after = state();
        // The stored enrolment equals the request, roster and enrolledAt included.
        QCOMPARE(after.enrolledStudio, std::optional(requested));
        for (const StoredAccount &stored : after.accounts) {
            // Enrolment turns on password-on-switch for each stored account, the engineer's
            // included.
            QVERIFY(stored.requiresPasswordOnSwitch);
        }
        // Nobody is locked by the enrolment itself.
        QCOMPARE(after.accounts[0].interactiveUnlockExpiresAt, std::optional(now().addSecs(30)));
    }

    void removeStudioEnrollment_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::newRow("accepted") << QString();
        QTest::newRow("nothing enrolled") << "notEnrolled";
        QTest::newRow("someone else asks") << "otherID";
        QTest::newRow("owner signed in 301 s ago") << "stale";
        QTest::newRow("owner no longer owns the Studio") << "notOwner";
    }

    void removeStudioEnrollment()
    {
        QFETCH(QString, problem);
        // Stale rows sign in 301 s ago and get a fresh 200 s unlock; the other rows sign in 10 s
        // ago and keep owner()'s unlock, 290 s from now.
        StoredAccount studioOwner = owner(problem == u"stale" ? 301 : 10);
        if (problem == u"stale") {
            studioOwner.interactiveUnlockExpiresAt = now().addSecs(200);
        }
        if (problem == u"notOwner") {
            // The owner no longer owns any Studio.
            studioOwner.ownedStudios.clear();
        }
        StoredAccount engineer = account(QStringLiteral("eng"));
        engineer.interactiveUnlockExpiresAt = now().addSecs(100);
        CompanionState initial;
        initial.accounts = {studioOwner, engineer};
        if (problem != u"notEnrolled") {
            initial.enrolledStudio = enrolment();
        }
        seed(initial);

        // Only otherID asks as the engineer; every other row asks as the owner.
        const QString asking = problem == u"otherID" ? QStringLiteral("eng") : QStringLiteral("owner");
        // All problem rows share one refusal message.
        if (!problem.isEmpty()) {
            expectRefusal([&] { m_store->removeStudioEnrollment(asking); },
                          VelbrookError::Case::authorization, ownerMustSignIn);
            return;
        }
        m_store->removeStudioEnrollment(asking);
        const CompanionState after = state();
        // After removal no enrolment is stored, yet each account still requires a password on
        // switch and is locked at now, including the engineer that had 100 s left.
        QCOMPARE(after.enrolledStudio, std::nullopt);
        for (const StoredAccount &stored : after.accounts) {
            QVERIFY(stored.requiresPasswordOnSwitch);
            QVERIFY(stored.requiresInteractiveUnlock(now()));
        }
    }

    void markNeedsReauthentication()
    {
        CompanionState initial;
        initial.accounts = {account(QStringLiteral("a")), account(QStringLiteral("b"))};
        seed(initial);
        m_store->markNeedsReauthentication(QStringLiteral("b"));
        // Marking an id that is not stored is ignored without an error.
        m_store->markNeedsReauthentication(QStringLiteral("unknown"));
        const CompanionState after = state();
        // The unmarked account keeps no value rather than false.
        QCOMPARE(after.accounts[0].needsReauthentication, std::nullopt);
        QCOMPARE(after.accounts[1].needsReauthentication, std::optional(true));
        // The mark alone makes the account require an interactive unlock.
        QVERIFY(after.accounts[1].requiresInteractiveUnlock(now()));
    }

    void lockProtectedAccounts_data()
    {
        QTest::addColumn<bool>("enrolled");
        // Without an enrolment, only accounts that require a password on switch are locked.
        QTest::newRow("not enrolled: only protected accounts") << false;
        // With an enrolment, every account is locked and the open one also gets
        // password-on-switch.
        QTest::newRow("enrolled: every account") << true;
    }

    void lockProtectedAccounts()
    {
        QFETCH(bool, enrolled);
        StoredAccount protectedOne = account(QStringLiteral("protected"));
        protectedOne.requiresPasswordOnSwitch = true;
        // Both accounts are unlocked for 100 s, so any change to an expiry shows a lock.
        protectedOne.interactiveUnlockExpiresAt = now().addSecs(100);
        StoredAccount open = account(QStringLiteral("open"));
        open.interactiveUnlockExpiresAt = now().addSecs(100);
        CompanionState initial;
        initial.accounts = {protectedOne, open};
        if (enrolled) {
            initial.enrolledStudio = enrolment();
        }
        seed(initial);

        m_store->lockProtectedAccounts();
        const CompanionState after = state();
        // The protected account is locked in both rows.
        QCOMPARE(after.accounts[0].interactiveUnlockExpiresAt, std::optional(StoredAccount::distantPast()));
        // The open account gets password-on-switch only when a Studio is enrolled.
        QCOMPARE(after.accounts[1].requiresPasswordOnSwitch, enrolled);
        QCOMPARE(after.accounts[1].interactiveUnlockExpiresAt,
                 std::optional(enrolled ? StoredAccount::distantPast() : now().addSecs(100)));
    }

    void extendInteractiveUnlock_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("extended");
        QTest::newRow("active and unlocked") << "unlocked" << true;
        // An active account without password-on-switch is extended as well.
        QTest::newRow("active without password-on-switch") << "unprotected" << true;
        // An expiry equal to now counts as ended, so it is not extended.
        QTest::newRow("expiry reached this instant") << "expiresNow" << false;
        QTest::newRow("not the active account") << "inactive" << false;
    }

    void extendInteractiveUnlock()
    {
        QFETCH(QString, situation);
        QFETCH(bool, extended);
        StoredAccount engineer = account(QStringLiteral("eng"));
        engineer.requiresPasswordOnSwitch = situation != u"unprotected";
        // Every row except expiresNow starts with 10 s left.
        engineer.interactiveUnlockExpiresAt = situation == u"expiresNow" ? now() : now().addSecs(10);
        CompanionState initial;
        initial.accounts = {engineer, account(QStringLiteral("other"))};
        // In the inactive row another account is active, so the extension is refused silently.
        initial.activeAccountID = situation == u"inactive" ? QStringLiteral("other") : QStringLiteral("eng");
        seed(initial);

        m_store->extendInteractiveUnlock(QStringLiteral("eng"));
        // Extended rows end 300 s after now; the other rows keep the seeded time.
        QCOMPARE(state().accounts[0].interactiveUnlockExpiresAt,
                 extended ? std::optional(now().addSecs(300)) : engineer.interactiveUnlockExpiresAt);
    }

    void updateStudioRoster()
    {
        const QList<EngineerIdentity> roster{
            {9, 3, QStringLiteral("Blue Room"), QStringLiteral("Zed"), QStringLiteral("Engineer"), {}},
            {8, 3, QStringLiteral("Blue Room"), QStringLiteral("Kai"), QStringLiteral("Assistant"), {}}};
        // With nothing enrolled, the roster update is dropped without an error.
        m_store->updateStudioRoster(roster);
        QCOMPARE(state().enrolledStudio, std::nullopt);

        CompanionState initial;
        initial.enrolledStudio = enrolment();
        seed(initial);
        // Replaces the roster in the order given, 9 before 8, and leaves the rest of the enrolment
        // unchanged.
        m_store->updateStudioRoster(roster);
        EnrolledStudio expected = enrolment();
        expected.roster = roster;
        QCOMPARE(state().enrolledStudio, std::optional(expected));
    }

    void updateJobOfAJobAnotherProgramRemoved()
    {
        UploadJob job;
        job.id = QUuid::createUuid();
        job.accountID = QStringLiteral("eng");
        job.createdAt = job.updatedAt = now();
        CompanionState initial;
        initial.jobs = {job};
        seed(initial);

        job.status = UploadJobStatus::uploading;
        // The job exists, so its new status replaces the stored one.
        m_store->updateJob(job);
        QVERIFY(state().jobs == QList<UploadJob>{job});

        // A second store on the same folder stands for another program sharing the state file.
        SharedStore otherProgram(QFileInfo(m_store->stateURL().toLocalFile()).absolutePath(), m_clock);
        otherProgram.removeJob(job.id);
        // m_store sees the removal made through the other store, refuses with a storage error and
        // writes nothing.
        expectRefusal([&] { m_store->updateJob(job); }, VelbrookError::Case::storage,
                      QStringLiteral("The queued delivery could not be found."));
    }

    void retryJobRequeuesOnlyFailedFiles()
    {
        PreparedUpload prepared{QUrl(QStringLiteral("https://store.example.com/up")),
                                QStringLiteral("tok"),
                                QStringLiteral("b"),
                                QStringLiteral("p"),
                                QStringLiteral("f.wav"),
                                10,
                                std::nullopt,
                                4};
        // Files differ only in status and progress; each gets its own id and keeps the error
        // message and the prepared upload.
        const auto file = [&](QueuedFileStatus status, double progress) {
            QueuedFile result;
            result.id = QUuid::createUuid();
            result.originalName = QStringLiteral("f.wav");
            result.stagedRelativePath = QStringLiteral("x/y");
            result.size = prepared.fileSize;
            result.status = status;
            result.progress = progress;
            result.errorMessage = QStringLiteral("Upload failed.");
            result.preparedUpload = prepared;
            return result;
        };
        UploadJob job;
        job.id = QUuid::createUuid();
        job.accountID = QStringLiteral("eng");
        job.status = UploadJobStatus::failed;
        job.errorMessage = QStringLiteral("Some files failed.");
        // An hour old, so an updatedAt of now shows that the retry touched the job.
        job.createdAt = job.updatedAt = secondsAgo(3600);
        // One delivered, one failed and one uploading file; only the failed one is expected to
        // change.
        job.files = {file(QueuedFileStatus::delivered, 1), file(QueuedFileStatus::failed, 0.4),
                     file(QueuedFileStatus::uploading, 0.2)};
        CompanionState initial;
        initial.jobs = {job};
        seed(initial);

        // An unknown id changes nothing and raises no error.
        m_store->retryJob(QUuid::createUuid());
        QVERIFY(state().jobs == QList<UploadJob>{job});

        // The job goes back to queued with its error cleared and updatedAt set to now. The failed
        // file is queued again and loses its error but keeps its 0.4 progress and prepared upload;
        // the other files are unchanged.
        m_store->retryJob(job.id);
        UploadJob expected = job;
        expected.status = UploadJobStatus::queued;
        expected.errorMessage.reset();
        expected.updatedAt = now();
        expected.files[1].status = QueuedFileStatus::queued;
        expected.files[1].errorMessage.reset();
        QVERIFY(state().jobs == QList<UploadJob>{expected});
    }
};

// Runs every slot under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestStateChanges)
#include "TestStateChanges.moc"

/*
 * Tests how the app model keeps its view of the shared store in step with the file and the clock.
 * The cases cover repairing the selection after the state changes, keeping the last good state
 * when the file cannot be read, throttling activity writes, and starting only once. They also
 * cover removing share folders whose tool has ended, locking on screen lock and on expiry, and
 * dropping sessions of an account no longer selected. The helpers build account lists from short
 * specs and write them through store.mutate; each test then calls reloadState and reads the
 * selection and the stored accounts. Tests that use real timers or a bus signal wait with QTRY.
 */
#include "support/AppModelRig.h"

#include "doubles/ScriptedAnswer.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/base/VelbrookError.h"
#include "foundation/store/ShareLease.h"
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTest>

#include <limits>

using namespace velbrook;
using namespace velbrook::test;

namespace {
// "name" or "name*" (with an Engineer identity), comma-separated.
QList<StoredAccount> accountsFrom(const QString &spec, const QDateTime &at)
{
    // Each item becomes a plainAccount one minute after the previous one, and the name doubles as
    // the id: "owner,a*" gives owner at t and Engineer a at t + 60 s, with the star dropped.
    QList<StoredAccount> accounts;
    int minute = 0;
    for (const QString &item : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const bool engineer = item.endsWith(QLatin1Char('*'));
        accounts.append(plainAccount(engineer ? item.chopped(1) : item, engineer, at.addSecs(60 * minute++)));
    }
    return accounts;
}

void writeState(SharedStore &store, const QList<StoredAccount> &accounts,
                const std::optional<QString> &active)
{
    // Replaces the account list and the active id in a single write.
    store.mutate([&](CompanionState &state) {
        state.accounts = accounts;
        state.activeAccountID = active;
    });
}

std::optional<QString> optionalText(const QString &text)
{
    // Empty text means none, the same convention the data tables use.
    return text.isEmpty() ? std::nullopt : std::optional(text);
}
} // namespace

class TestAppModelState : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
    }

    void repairsTheSelection_data()
    {
        QTest::addColumn<QString>("previous"); // selected before the file changed; "" = none
        QTest::addColumn<QString>("accounts");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("expected");

        // Each row gives the selection before, the new account list, the active id written, and
        // where the selection must land. The order is: keep a selection that is still stored, else
        // the active account if it is stored, else the first Engineer, else the first account,
        // else none.
        QTest::newRow("no accounts") << "old*"
                                     << ""
                                     << ""
                                     << "";
        QTest::newRow("still stored, not the active one") << "b*"
                                                          << "a*,b*"
                                                          << "a"
                                                          << "b";
        QTest::newRow("gone: the active account") << "old*"
                                                  << "a*,b*"
                                                  << "b"
                                                  << "b";
        QTest::newRow("gone, active not stored: first Engineer") << "old*"
                                                                 << "owner,a*"
                                                                 << "ghost"
                                                                 << "a";
        QTest::newRow("nothing selected, no active: first Engineer") << ""
                                                                     << "owner,a*,b*"
                                                                     << ""
                                                                     << "a";
        QTest::newRow("no Engineer: first account") << ""
                                                    << "owner,other"
                                                    << ""
                                                    << "owner";
    }

    void repairsTheSelection()
    {
        QFETCH(QString, previous);
        QFETCH(QString, accounts);
        QFETCH(QString, active);
        QFETCH(QString, expected);
        AppModelRig rig;
        if (!previous.isEmpty()) {
            // The earlier selection is set up by writing that account as the only one and as
            // active, then reloading.
            writeState(rig.store, accountsFrom(previous, rig.clock.now()), previous.chopped(1));
            runSync(rig.model->reloadState());
            QCOMPARE(rig.model->selectedAccountID(), optionalText(previous.chopped(1)));
        }

        writeState(rig.store, accountsFrom(accounts, rig.clock.now()), optionalText(active));
        runSync(rig.model->reloadState());

        QCOMPARE(rig.model->selectedAccountID(), optionalText(expected));
    }

    void unreadableStateKeepsTheLastGoodOne()
    {
        AppModelRig rig;
        writeState(rig.store, accountsFrom("a*", rig.clock.now()), QStringLiteral("a"));
        runSync(rig.model->reloadState());
        const CompanionState good = rig.model->state();

        QFile file(rig.store.stateURL().toLocalFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The content parses as JSON but its version is text, so the model must refuse it.
        file.write("{\"version\": \"one\"}");
        file.close();
        runSync(rig.model->reloadState());

        QCOMPARE(rig.model->errorMessage(),
                 std::optional(QStringLiteral("Velbrook’s saved state could not be read.")));
        // A failed read reports an error but keeps the state and selection from the last good
        // load.
        QCOMPARE(rig.model->state(), good);
        QCOMPARE(rig.model->selectedAccountID(), std::optional(QStringLiteral("a")));
    }

    // Two inputs: the first with the account as the row sets it up, the second `gap`
    // seconds later with the account active and unlocked.
    void throttlesActivityWrites_data()
    {
        QTest::addColumn<bool>("lockedAtFirst");
        QTest::addColumn<bool>("activeAtFirst");
        QTest::addColumn<int>("gap");
        QTest::addColumn<bool>("firstWrites");
        QTest::addColumn<bool>("secondWrites");

        // Row 1: the first call writes, and a second call 29 s later is throttled. Row 2: the
        // second call at 30 s writes. Row 3: a locked first call writes nothing and leaves the
        // throttle open, so an immediate second call writes. Row 4: a call while b is active
        // writes nothing for a, yet still starts the throttle.
        QTest::newRow("again within 30 s") << false << true << 29 << true << false;
        QTest::newRow("again after 30 s") << false << true << 30 << true << true;
        QTest::newRow("locked: nothing written, throttle left open") << true << true << 0 << false << true;
        QTest::newRow("not the active account: throttled all the same")
            << false << false << 0 << false << false;
    }

    void throttlesActivityWrites()
    {
        QFETCH(bool, lockedAtFirst);
        QFETCH(bool, activeAtFirst);
        QFETCH(int, gap);
        QFETCH(bool, firstWrites);
        QFETCH(bool, secondWrites);
        AppModelRig rig;
        const QDateTime start = rig.clock.now();
        const QDateTime openUntil = start.addSecs(100);
        QList<StoredAccount> accounts = accountsFrom("a*,b*", start);
        // Account a requires a password on switch, so its unlock expiry is either already past or
        // open until start + 100 s.
        accounts[0].requiresPasswordOnSwitch = true;
        accounts[0].interactiveUnlockExpiresAt = lockedAtFirst ? StoredAccount::distantPast() : openUntil;
        writeState(rig.store, accounts, QStringLiteral("a"));
        runSync(rig.model->reloadState());
        // Making b active after the load leaves a selected but no longer the active account, which
        // the check below confirms.
        if (!activeAtFirst) {
            writeState(rig.store, accounts, QStringLiteral("b"));
            runSync(rig.model->reloadState());
        }
        QCOMPARE(rig.model->selectedAccountID(), std::optional(QStringLiteral("a")));

        runSync(rig.model->recordActivity());
        // A write moves the expiry to start + 300 s; without a write the stored value is whatever
        // was set up.
        const QDateTime expectedFirst =
            firstWrites ? start.addSecs(300) : *accounts[0].interactiveUnlockExpiresAt;
        QCOMPARE(rig.stored("a")->interactiveUnlockExpiresAt, std::optional(expectedFirst));

        // Before the second call, a is active again and unlocked until start + 100 s, so only the
        // throttle decides.
        accounts[0].interactiveUnlockExpiresAt = openUntil;
        writeState(rig.store, accounts, QStringLiteral("a"));
        runSync(rig.model->reloadState());
        rig.clock.advance(gap);
        runSync(rig.model->recordActivity());
        // At a gap of 29 s the expiry stays at start + 100; at 30 s it becomes start + 330.
        const QDateTime expectedSecond = secondWrites ? rig.clock.now().addSecs(300) : openUntil;
        QCOMPARE(rig.stored("a")->interactiveUnlockExpiresAt, std::optional(expectedSecond));
    }

    void startsOnceLockingAtLaunch()
    {
        AppModel::Options options = AppModelRig::fastOptions();
        // Watching user input is turned on so the key event below counts as activity.
        options.watchUserInput = true;
        AppModelRig rig(options);
        const QString userA = rig.addEngineerUser(QStringLiteral("a@example.com"), 11);
        const QString userB = rig.addEngineerUser(QStringLiteral("b@example.com"), 12, QStringLiteral("Bo"));
        rig.signInThroughClient(QStringLiteral("b@example.com"), false);
        rig.signInThroughClient(QStringLiteral("a@example.com"), true);
        rig.store.mutate([&](CompanionState &state) { state.jobs = {queuedJob(userB, rig.clock.now())}; });

        // Two overlapping starts, awaited in reverse order, must do the work once: one screen lock
        // watcher and one processing pass for b's queued job.
        auto first = rig.model->start();
        auto second = rig.model->start();
        runSync(std::move(second));
        runSync(std::move(first));

        // Launch locks a, the only account signed in with the flag set, while b stays open; a
        // remains selected but its sessions are hidden.
        QVERIFY(rig.isLocked(userA));
        QVERIFY(!rig.isLocked(userB));
        QCOMPARE(rig.model->findChildren<ScreenLockWatcher *>().size(), 1);
        QCOMPARE(rig.model->selectedAccountID(), std::optional(userA));
        QVERIFY(rig.model->sessions().isEmpty()); // the selected account is locked
        QTRY_COMPARE(rig.processor.passes, 1);

        // Input anywhere in the application extends the selected account's unlock.
        rig.store.mutate([&](CompanionState &state) {
            // accounts[1] is a, stored after b; reopening its unlock for 10 s lets the input below
            // extend it.
            state.accounts[1].interactiveUnlockExpiresAt = rig.clock.now().addSecs(10);
        });
        runSync(rig.model->reloadState());
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QObject anyReceiver;
        // The key press goes to a plain QObject unrelated to the model, yet it still extends a's
        // unlock to now + 300 s.
        QCoreApplication::sendEvent(&anyReceiver, &key);
        QTRY_COMPARE(rig.stored(userA)->interactiveUnlockExpiresAt,
                     std::optional(rig.clock.now().addSecs(300)));
    }

    // A share tool killed before it cleaned up leaves its folder and its unheld lock file;
    // a running one holds its lock.
    void startRemovesTheFoldersOfSharesWhoseToolHasEnded()
    {
        AppModelRig rig;
        const QString incoming = rig.store.incomingRootURL().toLocalFile();
        const QString ended = JSONValue::uuidText(QUuid::createUuid());
        const QString running = JSONValue::uuidText(QUuid::createUuid());
        // Each share's lock is a hidden .<id>.lock file beside its folder in the incoming root.
        const auto lockOf = [&](const QString &share) {
            return incoming + QStringLiteral("/.") + share + QStringLiteral(".lock");
        };
        for (const QString &share : {ended, running}) {
            QVERIFY(QDir().mkpath(incoming + u'/' + share));
            QFile copy(incoming + u'/' + share + QStringLiteral("/copy.wav"));
            QVERIFY(copy.open(QIODevice::WriteOnly));
        }
        // The ended share's lock file exists but nobody holds it; the running share's lock is held
        // by this test through the whole start.
        QFile endedLock(lockOf(ended));
        QVERIFY(endedLock.open(QIODevice::WriteOnly));
        const ShareLease held = ShareLease::hold(lockOf(running));

        runSync(rig.model->start());

        // Only the running share and its lock remain, with its copy still inside; the ended
        // share's folder and lock file are both gone.
        const QStringList left = QDir(incoming).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(QSet<QString>(left.begin(), left.end()),
                 (QSet<QString>{QStringLiteral(".") + running + QStringLiteral(".lock"), running}));
        QVERIFY(QFile::exists(incoming + u'/' + running + QStringLiteral("/copy.wav")));
    }

    void screenLockLocksProtectedAccountsAndHidesSessions()
    {
        AppModel::Options options = AppModelRig::fastOptions();
        // The watcher is built on the session bus, so a signal sent there reaches it.
        options.makeScreenLockWatcher = [] {
            return std::make_unique<ScreenLockWatcher>(QDBusConnection::sessionBus(),
                                                       QDBusConnection(QStringLiteral("none")));
        };
        AppModelRig rig(options);
        runSync(rig.model->start());
        const QString userA = rig.addEngineerUser(QStringLiteral("a@example.com"), 11);
        const QString userB = rig.addEngineerUser(QStringLiteral("b@example.com"), 12, QStringLiteral("Bo"));
        rig.signInThroughClient(QStringLiteral("b@example.com"), false);
        rig.signInThroughClient(QStringLiteral("a@example.com"), true);
        runSync(rig.model->reloadState());
        runSync(rig.model->loadSessions(*rig.model->selectedAccount()));
        QCOMPARE(rig.model->sessions().size(), 1);
        const ScreenLockWatcher *watcher = rig.model->findChild<ScreenLockWatcher *>();
        QVERIFY(watcher);
        // Waiting for the subscription keeps the signal from being sent before the watcher
        // listens.
        QTRY_VERIFY(watcher->isSubscribed());

        // A separate named connection sends ActiveChanged(true) as a separate sender on the
        // session bus.
        QDBusConnection emitter =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("screen-saver"));
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                         QStringLiteral("org.freedesktop.ScreenSaver"),
                                                         QStringLiteral("ActiveChanged"));
        signal << true;
        QVERIFY(emitter.send(signal));

        // Only the protected account a is locked and its sessions cleared; b stays open.
        QTRY_VERIFY(rig.isLocked(userA));
        QVERIFY(rig.model->sessions().isEmpty());
        QVERIFY(!rig.isLocked(userB));
        QDBusConnection::disconnectFromBus(emitter.name());
    }

    // The poll as the program runs it, at the model's default interval: once a second.
    void lockPollHidesAnExpiredUnlockWithinASecond()
    {
        AppModel::Options options = AppModelRig::fastOptions();
        // The interval comes from a default Options, replacing the fast one, so the test times the
        // interval the program actually uses.
        options.lockPollInterval = AppModel::Options{}.lockPollInterval;
        AppModelRig rig(options);
        runSync(rig.model->start());
        const QString user = rig.addEngineerUser(QStringLiteral("a@example.com"), 11);
        rig.signInThroughClient(QStringLiteral("a@example.com"), true);
        rig.store.mutate([&](CompanionState &state) {
            // A delivered job gives the model a job list to hide once the unlock lapses.
            state.jobs = {queuedJob(user, rig.clock.now(), UploadJobStatus::delivered)};
        });
        runSync(rig.model->reloadState());
        runSync(rig.model->loadSessions(*rig.model->selectedAccount()));
        QCOMPARE(rig.model->sessions().size(), 1);
        QCOMPARE(rig.model->selectedAccountJobs().size(), 1);

        // Advancing the clock 300 s takes a past its unlock; the poll must then hide both the
        // sessions and the jobs.
        rig.clock.advance(300);
        QElapsedTimer waited;
        waited.start();
        // The beats below pin the interval; this bound only leaves a loaded machine its slack.
        QTRY_VERIFY_WITH_TIMEOUT(rig.model->sessions().isEmpty(), 3000);
        QVERIFY(rig.model->selectedAccountJobs().isEmpty());

        // Each change written from outside is seen at the next poll, so the moments the
        // model sees them are the poll's own beat.
        QList<qint64> seenAt;
        // Each change moves the first job's update time on by one second, so every write differs
        // from the last.
        const auto writeAChange = [&] {
            rig.store.mutate(
                [](CompanionState &state) { state.jobs[0].updatedAt = state.jobs[0].updatedAt.addSecs(1); });
        };
        // Each time the model reports a change, the time is recorded and a new change is written,
        // so consecutive entries are one poll apart.
        const QMetaObject::Connection seeing = connect(rig.model.get(), &AppModel::stateChanged, this, [&] {
            seenAt.append(waited.elapsed());
            writeAChange();
        });
        writeAChange();
        QTRY_VERIFY_WITH_TIMEOUT(seenAt.size() >= 3, 5000);
        disconnect(seeing);
        // Never faster than a second; a loaded machine may stretch a beat, but not every one.
        qint64 shortest = std::numeric_limits<qint64>::max();
        // Three sightings give two gaps. Each gap must be at least 950 ms, and the shortest must
        // be under 1500 ms: gaps of 1003 and 1720 ms pass, while a gap of 940 ms fails.
        for (qsizetype i = 1; i < seenAt.size(); ++i) {
            const qint64 beat = seenAt[i] - seenAt[i - 1];
            QVERIFY2(beat >= 950, qPrintable(QString::number(beat)));
            shortest = std::min(shortest, beat);
        }
        QVERIFY2(shortest < 1500, qPrintable(QString::number(shortest)));
    }

    void sessionLoadFailures_data()
    {
        QTest::addColumn<bool>("tokenGone");
        QTest::addColumn<QString>("message"); // "" = none
        QTest::addColumn<bool>("marked");

        // A missing token is treated as a lapsed saved session: the list empties, the earlier
        // error is cleared without a new one, and the account is marked for reauthentication. A
        // 503 instead shows the unavailable message and marks nothing.
        QTest::newRow("saved session gone: silent, account marked") << true << "" << true;
        QTest::newRow("service down") << false << "Velbrook is temporarily unavailable." << false;
    }

    void sessionLoadFailures()
    {
        QFETCH(bool, tokenGone);
        QFETCH(QString, message);
        QFETCH(bool, marked);
        AppModelRig rig;
        const QString user = rig.addEngineerUser(QStringLiteral("a@example.com"), 11);
        const StoredAccount account = rig.signInThroughClient(QStringLiteral("a@example.com"), false);
        runSync(rig.model->reloadState());
        runSync(rig.model->loadSessions(account));
        QCOMPARE(rig.model->sessions().size(), 1);
        // The preset error shows that both rows replace whatever message was on screen.
        rig.model->setErrorMessage(QStringLiteral("earlier"));
        if (tokenGone) {
            runSync(rig.vault.deleteToken(user));
        } else {
            rig.service.script("GET", "/api/mac/sessions", doubles::ScriptedAnswer::reply(503));
        }

        runSync(rig.model->loadSessions(account));

        QVERIFY(rig.model->sessions().isEmpty());
        QCOMPARE(rig.model->errorMessage(), optionalText(message));
        // needsReauthentication is optional, and an absent value counts as not marked.
        QCOMPARE(rig.model->state().accounts.constFirst().needsReauthentication.value_or(false), marked);
        QVERIFY(!rig.model->isLoading());
    }

    void dropsSessionsOfAnAccountNoLongerSelected()
    {
        AppModelRig rig;
        const QString userA = rig.addEngineerUser(QStringLiteral("a@example.com"), 11);
        const QString userB = rig.addEngineerUser(QStringLiteral("b@example.com"), 12, QStringLiteral("Bo"));
        rig.signInThroughClient(QStringLiteral("b@example.com"), false);
        const StoredAccount a = rig.signInThroughClient(QStringLiteral("a@example.com"), false);
        runSync(rig.model->reloadState());
        QCOMPARE(rig.model->selectedAccountID(), std::optional(userA));

        // The load is started but not awaited, so the removal and reload land before its answer.
        auto loading = rig.model->loadSessions(a);
        // While A's list is on its way, A is removed from this computer by another program.
        rig.store.removeAccount(userA);
        runSync(rig.model->reloadState());
        QCOMPARE(rig.model->selectedAccountID(), std::optional(userB));
        runSync(std::move(loading));

        // A's late answer is discarded: no sessions are shown, loading is cleared, and only the
        // one fetch was made.
        QVERIFY(rig.model->sessions().isEmpty());
        QVERIFY(!rig.model->isLoading());
        QCOMPARE(rig.service.requests("GET", QStringLiteral("/api/mac/sessions")).size(), 1);
    }
};

QTEST_MAIN(TestAppModelState)
#include "TestAppModelState.moc"

/*
 * Walks the share view model through the steps before sending. start picks a phase from the stored
 * accounts, and unlock takes a password and then a second-factor code. Session lists are loaded,
 * searched and revalidated, and retry and back navigation keep or drop state. Each test builds a
 * fresh ShareRig with one or more files, drives the model with runSync, and reads the phase, the
 * error message and the fake services' request logs. RigStep lets data rows carry setup code, so
 * one test body checks many starting points.
 */
#include "ShareRig.h"

#include "client/MacMfaRequired.h"
#include "share_extension/ShareStrings.h"
#include "support/PrivateBus.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace velbrook;
using namespace velbrook::test;

using Phase = ShareViewModel::Phase;
using RigStep = std::function<void(ShareRig &)>;
// Registers the function type so that QTest data rows can hold setup steps.
Q_DECLARE_METATYPE(RigStep)

namespace {

const QString email = QStringLiteral("ada@example.com");

QList<qint64> idsOf(const QList<EligibleSession> &sessions)
{
    QList<qint64> ids;
    for (const EligibleSession &session : sessions) {
        ids.append(session.id);
    }
    return ids;
}

QString wrongCode(const QString &right)
{
    // Adds one to the code and wraps at a million, zero-padded to six digits, giving a six-digit
    // code that differs from the right one: 000123 becomes 000124 and 999999 becomes 000000.
    return QStringLiteral("%1").arg((right.toInt() + 1) % 1000000, 6, 10, QLatin1Char('0'));
}

// An Engineer with a verified second factor, signed in with the code, then locked.
QString lockedMfaEngineer(ShareRig &rig)
{
    // Seeds an engineer with a verified second factor, plus a booking for it.
    const doubles::MfaAccount max =
        rig.world.seedMfaEngineer(email, rig.password, {12, QStringLiteral("Max")});
    rig.world.seedBooking(512, 12, QStringLiteral("Mara"));
    MacAuthenticationContext context;
    context.requiresEngineerProfile = true;
    context.requiresPasswordOnSwitch = true;
    // Signing in throws MacMfaRequired because of the second factor; the throw is expected, and
    // the factor is verified next.
    try {
        runSync(rig.client->signIn(email, rig.password, context));
    } catch (const MacMfaRequired &) {
    }
    runSync(rig.client->verifyMfa(rig.world.auth.totpCode(max.factorId)));
    // Moving past the unlock window leaves the stored, signed-in account locked; the factor id is
    // returned so that tests can compute codes for it.
    rig.clock.advance(StoredAccount::unlockWindowSeconds + 1);
    return max.factorId;
}

} // namespace

class TestShareFlow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
    }

    void startGoesOnByTheAccountsStored_data()
    {
        QTest::addColumn<RigStep>("prepare");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("message");

        // With no stored account the share cannot go on until the app is set up.
        QTest::newRow("no account") << RigStep([](ShareRig &) {}) << Phase::needsAppSetup << QString();
        // Accounts stored with false as the second argument do not count, so these alone also lead
        // to setup.
        QTest::newRow("Studio owners only")
            << RigStep([](ShareRig &rig) { rig.storeAccount(QStringLiteral("owner"), false); })
            << Phase::needsAppSetup << QString();
        // A single locked engineer goes straight to unlocking, with that account selected as
        // checked below.
        QTest::newRow("one locked Engineer")
            << RigStep([](ShareRig &rig) { rig.storeAccount(QStringLiteral("eng"), true, true); })
            << Phase::unlockAccount << QString();
        // Two engineers, one of them locked, mean the user must pick; the owner is not part of the
        // choice.
        QTest::newRow("two Engineers and an owner") << RigStep([](ShareRig &rig) {
            rig.storeAccount(QStringLiteral("eng-1"), true);
            rig.storeAccount(QStringLiteral("owner"), false);
            rig.storeAccount(QStringLiteral("eng-2"), true, true);
        }) << Phase::chooseAccount << QString();
        // A state file that cannot be read fails start with a fixed message instead of being
        // treated as having no accounts.
        QTest::newRow("a state file that does not decode")
            << RigStep([](ShareRig &rig) { rig.breakStateFile(); }) << Phase::failed
            << QStringLiteral("Velbrook’s saved state could not be read.");
    }

    void startGoesOnByTheAccountsStored()
    {
        QFETCH(RigStep, prepare);
        QFETCH(Phase, phase);
        QFETCH(QString, message);
        ShareRig rig;
        prepare(rig);
        rig.share({4});

        runSync(rig.model->start());

        QCOMPARE(rig.model->phase(), phase);
        QCOMPARE(rig.model->errorMessage(), message.isEmpty() ? std::nullopt : std::optional(message));
        // Files are taken in even when start stops early, so the one 4-byte file is counted in
        // every row.
        QCOMPARE(rig.model->files().size(), 1);
        QCOMPARE(rig.model->totalBytes(), 4);
        // The phase is chosen from local state alone; no service request is made.
        QVERIFY(rig.world.service.requests().isEmpty());
        if (phase == Phase::unlockAccount) {
            QCOMPARE(rig.model->selectedAccount()->id, QStringLiteral("eng"));
        }
    }

    void oneUnlockedEngineerGoesStraightToTheSessions()
    {
        ShareRig rig;
        rig.signedInEngineer(email, 11, false);
        rig.storeAccount(QStringLiteral("owner"), false);
        rig.share({4});

        runSync(rig.model->start());

        // With one unlocked engineer, start skips the account choice and loads sessions at once:
        // exactly loading, then choose.
        QCOMPARE(rig.phases, (QList<Phase>{Phase::loadingSessions, Phase::chooseSession}));
        QCOMPARE(rig.model->sessions().size(), 1);
        QCOMPARE(rig.model->sessions().constFirst().artistName, QStringLiteral("Mara"));
        // The owner account stored alongside is not eligible.
        QCOMPARE(rig.model->eligibleAccounts().size(), 1);
        // The extension never asks for prep.
        QVERIFY(!rig.world.service.requests("GET", QStringLiteral("/api/mac/sessions"))
                     .constFirst()
                     .query.contains(QStringLiteral("includePrep")));
    }

    void failedIntakeIsReadAgainOnRetry()
    {
        ShareRig rig;
        rig.storeAccount(QStringLiteral("eng"), true, true);
        // A zero-byte file fails intake with a message naming it, and the share folder of copies
        // is removed.
        rig.share({0});

        runSync(rig.model->start());
        QCOMPARE(rig.model->phase(), Phase::failed);
        QCOMPARE(rig.model->errorMessage(), std::optional(QStringLiteral("Take 1.wav is empty.")));
        QVERIFY(!QFileInfo::exists(rig.shareFolder()));

        QFile file(rig.userFiles.filePath(QStringLiteral("Take 1.wav")));
        // Once the file has content, retry reads the items again (a second load) and reaches the
        // locked engineer's unlock step with the error cleared.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("take") == 4);
        file.close();
        runSync(rig.model->retry());

        QCOMPARE(rig.sources.constFirst()->loads, 2);
        QCOMPARE(rig.model->phase(), Phase::unlockAccount);
        QCOMPARE(rig.model->errorMessage(), std::nullopt);
    }

    void retryWithTheFilesHeldShowsTheAccountList()
    {
        ShareRig rig;
        rig.signedInEngineer(email, 11, false);
        // The valid state bytes are put aside before the file is broken, so that start fails on
        // the state and not on the files.
        QFile state(rig.store.stateURL().toLocalFile());
        QVERIFY(state.open(QIODevice::ReadOnly));
        const QByteArray saved = state.readAll();
        state.close();
        rig.breakStateFile();
        rig.share({4});
        runSync(rig.model->start());
        QCOMPARE(rig.model->phase(), Phase::failed);

        // Restoring the state and retrying reads only the state again: the files are still held,
        // so the source stays at one load.
        QVERIFY(state.open(QIODevice::WriteOnly | QIODevice::Truncate) && state.write(saved) == saved.size());
        state.close();
        runSync(rig.model->retry());

        // Unlike start with one unlocked engineer, retry stops at the account list and fetches no
        // sessions.
        QCOMPARE(rig.model->phase(), Phase::chooseAccount);
        QCOMPARE(rig.model->errorMessage(), std::nullopt);
        QCOMPARE(rig.model->eligibleAccounts().size(), 1);
        QCOMPARE(rig.sources.constFirst()->loads, 1);
        QVERIFY(rig.world.service.requests("GET", QStringLiteral("/api/mac/sessions")).isEmpty());
    }

    void selectingAnAccountGoneSinceTheListShowsSetup()
    {
        ShareRig rig;
        rig.storeAccount(QStringLiteral("eng-1"), true);
        rig.storeAccount(QStringLiteral("eng-2"), true);
        rig.share({4});
        runSync(rig.model->start());
        const StoredAccount listed = rig.model->eligibleAccounts().constFirst();
        // The listed account is removed from the store after the list was built, so selecting it
        // finds nothing stored and falls back to setup with no account selected.
        rig.store.removeAccount(listed.id);

        runSync(rig.model->selectAccount(listed));

        QCOMPARE(rig.model->phase(), Phase::needsAppSetup);
        QCOMPARE(rig.model->selectedAccount(), std::nullopt);
    }

    void unlockSendsNothingUntilReady_data()
    {
        // When code is true, typed goes into the verification code and the password is cleared;
        // when false, the other way round.
        QTest::addColumn<bool>("code");
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty password") << false << QString();
        // Codes one digit short or one digit long are held back without any request.
        QTest::newRow("five-digit code") << true << QStringLiteral("12345");
        QTest::newRow("seven-digit code") << true << QStringLiteral("1234567");
    }

    void unlockSendsNothingUntilReady()
    {
        QFETCH(bool, code);
        QFETCH(QString, typed);
        ShareRig rig;
        lockedMfaEngineer(rig);
        rig.share({4});
        runSync(rig.model->start());
        // For the code rows the right password is sent first, to reach the second-factor step.
        if (code) {
            rig.model->setPassword(rig.password);
            runSync(rig.model->unlock());
            QVERIFY(rig.model->requiresMfa());
        }
        // The request count taken here shows that unlock sent nothing, changed no phase and set no
        // error.
        const qsizetype authRequests = rig.world.auth.requests().size();
        rig.model->setVerificationCode(code ? typed : QString());
        rig.model->setPassword(code ? QString() : typed);
        QSignalSpy phaseChanges(rig.model.get(), &ShareViewModel::phaseChanged);

        runSync(rig.model->unlock());

        QCOMPARE(rig.world.auth.requests().size(), authRequests);
        QCOMPARE(phaseChanges.size(), 0);
        QCOMPARE(rig.model->errorMessage(), std::nullopt);
    }

    void unlockSendsThePasswordAsTyped()
    {
        ShareRig rig;
        rig.storeAccount(QStringLiteral("eng"), true, true);
        rig.world.seedEngineer(QStringLiteral("eng@example.com"), rig.password);
        rig.share({4});
        runSync(rig.model->start());
        // Six spaces are sent as typed, not trimmed or treated as empty: one password grant
        // carries them, and the failure keeps the unlock step with an error and an empty password
        // field.
        const QString spaces(6, u' ');
        rig.model->setPassword(spaces);

        runSync(rig.model->unlock());

        QCOMPARE(rig.passwordGrants(), 1);
        const auto grant = rig.world.auth.requests("POST", QStringLiteral("/auth/v1/token")).constFirst();
        QCOMPARE(QJsonDocument::fromJson(grant.body).object().value(QStringLiteral("password")).toString(),
                 spaces);
        QCOMPARE(rig.model->phase(), Phase::unlockAccount);
        QVERIFY(rig.model->errorMessage().has_value());
        QCOMPARE(rig.model->password(), QString());
    }

    void secondFactorUnlocksWithTheCode()
    {
        ShareRig rig;
        const QString factor = lockedMfaEngineer(rig);
        rig.share({4});
        runSync(rig.model->start());
        QCOMPARE(rig.model->phase(), Phase::unlockAccount);
        rig.model->setPassword(rig.password);

        // The right password moves on to the code step, still within unlock, clears the password
        // and sets no error.
        runSync(rig.model->unlock());
        QCOMPARE(rig.model->phase(), Phase::unlockAccount);
        QVERIFY(rig.model->requiresMfa());
        QCOMPARE(rig.model->password(), QString());
        QCOMPARE(rig.model->errorMessage(), std::nullopt);

        // A wrong code keeps the code step, clears the typed code and shows the failure message.
        rig.model->setVerificationCode(wrongCode(rig.world.auth.totpCode(factor)));
        runSync(rig.model->unlock());
        QCOMPARE(rig.model->phase(), Phase::unlockAccount);
        QVERIFY(rig.model->requiresMfa());
        QCOMPARE(rig.model->verificationCode(), QString());
        QCOMPARE(rig.model->errorMessage(),
                 std::optional(QStringLiteral("Verification failed. Check the code or sign in again.")));

        // The right code unlocks the stored account and loads its sessions.
        rig.model->setVerificationCode(rig.world.auth.totpCode(factor));
        runSync(rig.model->unlock());
        QCOMPARE(rig.model->phase(), Phase::chooseSession);
        QVERIFY(!rig.model->requiresMfa());
        QCOMPARE(rig.model->errorMessage(), std::nullopt);
        QCOMPARE(rig.model->sessions().size(), 1);
        QVERIFY(!rig.model->isLocked(rig.model->companionState().accounts.constFirst()));
    }

    void changingEngineerDropsThePendingCode()
    {
        ShareRig rig;
        lockedMfaEngineer(rig);
        rig.share({4});
        runSync(rig.model->start());
        rig.model->setPassword(rig.password);
        runSync(rig.model->unlock());
        QVERIFY(rig.client->pendingMfa().has_value());

        // changeEngineer also drops the client's pending second-factor challenge, so a code typed
        // later cannot finish it for another account.
        rig.model->changeEngineer();

        QCOMPARE(rig.model->phase(), Phase::chooseAccount);
        QVERIFY(!rig.model->requiresMfa());
        QCOMPARE(rig.model->selectedAccount(), std::nullopt);
        QVERIFY(!rig.client->pendingMfa().has_value());
    }

    void unlockCalledTwiceAsksOnce()
    {
        ShareRig rig;
        rig.signedInEngineer(email, 11, true);
        rig.clock.advance(StoredAccount::unlockWindowSeconds + 1);
        rig.share({4});
        runSync(rig.model->start());
        rig.model->setPassword(rig.password);
        const int grants = rig.passwordGrants();

        // Return in the field and the default button.
        auto first = rig.model->unlock();
        // Both unlock calls start before either finishes; only one password grant goes out and the
        // model ends up choosing a session.
        auto second = rig.model->unlock();
        runSync(std::move(first));
        runSync(std::move(second));

        QCOMPARE(rig.passwordGrants(), grants + 1);
        QCOMPARE(rig.model->phase(), Phase::chooseSession);
    }

    void lockingWhileConfirmingAsksForAnUnlock()
    {
        ShareRig rig;
        rig.signedInEngineer(email, 11, true);
        rig.share({4});
        rig.startAndChooseTheSession();
        QCOMPARE(rig.model->phase(), Phase::confirm);
        rig.model->setSearchText(QStringLiteral("mara"));

        // Within the unlock window, revalidating leaves the confirm step as it is.
        runSync(rig.model->revalidateSelection());
        QCOMPARE(rig.model->phase(), Phase::confirm);

        rig.clock.advance(StoredAccount::unlockWindowSeconds + 1);
        QSignalSpy phaseChanges(rig.model.get(), &ShareViewModel::phaseChanged);
        // Once the window has passed, one phase change leads to unlock with the locked message;
        // the sessions and the chosen session are cleared, but the account and the private file
        // copy stay.
        runSync(rig.model->revalidateSelection());

        QCOMPARE(phaseChanges.size(), 1);
        QCOMPARE(rig.model->phase(), Phase::unlockAccount);
        QCOMPARE(rig.model->errorMessage(), std::optional(ShareStrings::accountLocked()));
        QVERIFY(rig.model->sessions().isEmpty());
        QCOMPARE(rig.model->selectedSession(), std::nullopt);
        QVERIFY(rig.model->selectedAccount().has_value());
        QCOMPARE(rig.model->files().size(), 1);
        QVERIFY(QFileInfo::exists(rig.model->files().constFirst().url.toLocalFile()));
    }

    void revalidationActsOnlyWhileASessionIsChosen_data()
    {
        // Each row brings the model to a phase other than choosing a session or confirming; the
        // test then checks that revalidating after the lock window changes neither the phase nor
        // the message.
        QTest::addColumn<RigStep>("reach");
        QTest::addColumn<Phase>("phase");

        QTest::newRow("choosing an account") << RigStep([](ShareRig &rig) {
            rig.storeAccount(QStringLiteral("eng-1"), true);
            rig.storeAccount(QStringLiteral("eng-2"), true);
            rig.share({4});
            runSync(rig.model->start());
        }) << Phase::chooseAccount;
        QTest::newRow("unlocking") << RigStep([](ShareRig &rig) {
            rig.signedInEngineer(email, 11, true);
            rig.clock.advance(StoredAccount::unlockWindowSeconds + 1);
            rig.share({4});
            runSync(rig.model->start());
        }) << Phase::unlockAccount;
        QTest::newRow("loading sessions") << RigStep([](ShareRig &rig) {
            rig.signedInEngineer(email, 11, true);
            // The sessions answer is delayed, and start is not awaited, so the model can be seen
            // mid-load.
            rig.world.service.script("GET", QStringLiteral("/api/mac/sessions"),
                                     doubles::ScriptedAnswer::delayed(std::chrono::milliseconds(300)));
            rig.share({4});
            rig.model->start();
            QTRY_COMPARE(rig.model->phase(), Phase::loadingSessions);
        }) << Phase::loadingSessions;
        QTest::newRow("queuing") << RigStep([](ShareRig &rig) {
            rig.signedInEngineer(email, 11, true);
            // The hand-off is held, so the model stays in queuing while the app is opening.
            rig.holdHandOff = true;
            rig.share({4});
            rig.startAndChooseTheSession();
            rig.model->queueDelivery();
            QTRY_COMPARE(rig.handOffs.size(), 1);
        }) << Phase::queuing;
        QTest::newRow("queued") << RigStep([](ShareRig &rig) {
            rig.signedInEngineer(email, 11, true);
            // With the app not opening, the send ends in the queued phase.
            rig.appOpens = false;
            rig.share({4});
            rig.startAndChooseTheSession();
            runSync(rig.model->queueDelivery());
        }) << Phase::queued;
    }

    void revalidationActsOnlyWhileASessionIsChosen()
    {
        QFETCH(RigStep, reach);
        QFETCH(Phase, phase);
        ShareRig rig;
        reach(rig);
        QCOMPARE(rig.model->phase(), phase);
        const std::optional<QString> message = rig.model->errorMessage();
        rig.clock.advance(StoredAccount::unlockWindowSeconds + 1);

        runSync(rig.model->revalidateSelection());

        QCOMPARE(rig.model->phase(), phase);
        QCOMPARE(rig.model->errorMessage(), message);
        // Releasing a held hand-off and waiting for any load to end lets each row finish before
        // the rig goes away.
        rig.holdHandOff = false;
        QTRY_COMPARE(rig.model->isOpeningApp(), false);
        QTRY_VERIFY(rig.model->phase() != Phase::loadingSessions);
    }

    void backFromConfirmKeepsTheList()
    {
        ShareRig rig;
        rig.signedInEngineer(email, 11, false);
        rig.share({4});
        runSync(rig.model->start());
        rig.model->setSearchText(QStringLiteral("MARA"));
        rig.model->selectSession(rig.model->sessions().constFirst());

        // Back from confirm clears only the chosen session; the loaded list and the search text,
        // in its typed case, remain.
        rig.model->backToSessions();

        QCOMPARE(rig.model->phase(), Phase::chooseSession);
        QCOMPARE(rig.model->selectedSession(), std::nullopt);
        QCOMPARE(rig.model->sessions().size(), 1);
        QCOMPARE(rig.model->searchText(), QStringLiteral("MARA"));

        // Only from the confirm step: a late click must not skip an unlock.
        rig.clock.advance(StoredAccount::unlockWindowSeconds + 1);
        rig.model->changeEngineer();
        rig.model->backToSessions();
        // changeEngineer left the model choosing an account, so backToSessions does nothing there.
        QCOMPARE(rig.model->phase(), Phase::chooseAccount);
    }

    void searchMatchesAnyShownField_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<qint64>>("found");

        // An empty search shows all three bookings: the one seeded for the engineer and the two
        // added here.
        QTest::newRow("nothing typed") << QString() << QList<qint64>{511, 601, 602};
        // Surrounding spaces and case are ignored; this term matches every booking, so all three
        // show.
        QTest::newRow("upper case with spaces around")
            << QStringLiteral("  NORTH ") << QList<qint64>{511, 601, 602};
        QTest::newRow("artist") << QStringLiteral("lena") << QList<qint64>{601};
        QTest::newRow("room") << QStringLiteral("room b") << QList<qint64>{601};
        QTest::newRow("service") << QStringLiteral("master") << QList<qint64>{602};
        // A date string matches only the booking given that session date.
        QTest::newRow("date") << QStringLiteral("2026-03-15") << QList<qint64>{602};
        QTest::newRow("no match") << QStringLiteral("nobody") << QList<qint64>{};
    }

    void searchMatchesAnyShownField()
    {
        QFETCH(QString, search);
        QFETCH(QList<qint64>, found);
        ShareRig rig;
        rig.signedInEngineer(email, 11, false);
        auto withRoom = rig.world.booking(601, 11, QStringLiteral("Lena"));
        withRoom.roomName = QStringLiteral("Room B");
        rig.world.service.addBooking(withRoom);
        auto mastering = rig.world.booking(602, 11, QStringLiteral("Ola"));
        mastering.service = QStringLiteral("Mastering");
        mastering.sessionDate = QStringLiteral("2026-03-15");
        rig.world.service.addBooking(mastering);
        rig.share({4});
        runSync(rig.model->start());
        QCOMPARE(rig.model->sessions().size(), 3);
        QSignalSpy filteredChanges(rig.model.get(), &ShareViewModel::filteredSessionsChanged);

        rig.model->setSearchText(search);

        QCOMPARE(idsOf(rig.model->filteredSessions()), found);
        // filteredSessionsChanged fires once when the filtered list changes, and not at all when
        // it still holds all three.
        QCOMPARE(filteredChanges.size(), found.size() == 3 ? 0 : 1);
    }

    // A list that replaced another is searched by its own sessions only.
    void searchLooksInTheListShownNow()
    {
        ShareRig rig;
        const StoredAccount ada = rig.signedInEngineer(email, 11, false);
        const StoredAccount max = rig.signedInEngineer(QStringLiteral("max@example.com"), 12, false);
        rig.world.service.addBooking(rig.world.booking(601, 11, QStringLiteral("Lena")));
        rig.world.service.addBooking(rig.world.booking(602, 12, QStringLiteral("Ola")));
        rig.share({4});
        runSync(rig.model->start());
        // With two engineers stored, start stops at the account list, so the first one is picked
        // explicitly.
        runSync(rig.model->selectAccount(ada));
        rig.model->setSearchText(QStringLiteral("lena"));
        QCOMPARE(idsOf(rig.model->filteredSessions()), QList<qint64>{601});

        rig.model->changeEngineer();
        runSync(rig.model->selectAccount(max));
        // After the switch, the list holds only the second engineer's bookings.
        QCOMPARE(idsOf(rig.model->sessions()), (QList<qint64>{512, 602}));
        rig.model->setSearchText(QStringLiteral("lena"));
        // A term that matched in the earlier list finds nothing in this one.
        QCOMPARE(idsOf(rig.model->filteredSessions()), QList<qint64>{});
        rig.model->setSearchText(QStringLiteral("ola"));
        QCOMPARE(idsOf(rig.model->filteredSessions()), QList<qint64>{602});
    }
};

QTEST_GUILESS_MAIN(TestShareFlow)
#include "TestShareFlow.moc"

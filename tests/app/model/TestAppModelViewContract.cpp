/*
 * Checks that AppModel's change signals fire only when a value actually changes, and that its
 * unlock expiry and web sign-in cancel follow the rig's clock and take effect at once. In the
 * data-driven test each row carries two ModelStep lambdas. prepare runs before a QSignalSpy is
 * attached and act runs while it watches. The named signal's count is then compared with the
 * expected emissions. Every row starts from a fresh rig with an engineer signed in through the
 * client and the state reloaded. initTestCase fails the whole run unless the test runs on the
 * private bus.
 */
#include "support/AppModelRig.h"
#include "support/PrivateBus.h"

#include <QSignalSpy>
#include <QTest>

using namespace velbrook;
using namespace velbrook::test;

using ModelStep = std::function<void(AppModelRig &)>;
// Registers the lambda type so QTest data columns can carry and QFETCH can return ModelStep
// values.
Q_DECLARE_METATYPE(ModelStep)

namespace {
const QString email = QStringLiteral("a@example.com");
// The exact message the model must show after a web sign-in is cancelled, compared both before and
// after the sign-in task finishes.
const QString cancelled = QStringLiteral("Sign in was cancelled.");

// Two rows for a setter the views call: the same value again, then another one.
template <typename T>
void addSetterRows(const char *property, void (AppModel::*set)(T), T value, T other, const char *signal)
{
    // Each lambda captures the member pointer and both values by copy, so the rows stay usable
    // after this function returns.
    const ModelStep first = [=](AppModelRig &rig) {
        (rig.model.get()->*set)(value);
    };
    const ModelStep second = [=](AppModelRig &rig) {
        (rig.model.get()->*set)(other);
    };
    // prepare and act both set value, so act writes what is already there and no emission is
    // expected; e.g. errorMessage set to "Offline" twice gives 0.
    QTest::addRow("%s: the same value", property) << first << first << QByteArray(signal) << 0;
    // act writes other over value, e.g. "Offline" then nullopt, which must notify exactly once.
    QTest::addRow("%s: another value", property) << first << second << QByteArray(signal) << 1;
}

ModelStep reauthenticationUrl(const QString &provider)
{
    // provider is captured by copy, so two calls with the same provider build identical requests;
    // that is what the "same unlock" row relies on.
    return [provider](AppModelRig &rig) {
        // Dereferences the selected account ID, so a step built here needs an account already
        // selected, as the rig set-up guarantees.
        const QString user = *rig.model->selectedAccountID();
        rig.router.routeRaw(
            QStringLiteral("velbrook-mac://reauth?accountID=%1&provider=%2").arg(user, provider));
    };
}

void loadSessions(AppModelRig &rig)
{
    // Loads sessions for whichever account is selected and waits for the task to finish.
    runSync(rig.model->loadSessions(*rig.model->selectedAccount()));
}
} // namespace

class TestAppModelViewContract : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The model tests need the private bus; without it every row would fail for reasons
        // unrelated to the contract.
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
    }

    void notifiesOnlyOfChanges_data()
    {
        QTest::addColumn<ModelStep>("prepare");
        QTest::addColumn<ModelStep>("act");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<int>("emissions");

        addSetterRows<std::optional<QString>>("errorMessage", &AppModel::setErrorMessage,
                                              QStringLiteral("Offline"), std::nullopt,
                                              SIGNAL(errorMessageChanged()));
        addSetterRows<std::optional<SignInIntent>>(
            "requestedSignInIntent", &AppModel::setRequestedSignInIntent, SignInIntent::engineer(),
            std::nullopt, SIGNAL(requestedSignInIntentChanged()));
        addSetterRows<std::optional<AppRequestedRoute>>("requestedRoute", &AppModel::setRequestedRoute,
                                                        AppRequestedRoute::deliveries, std::nullopt,
                                                        SIGNAL(requestedRouteChanged()));
        // No explicit template argument here: T is deduced as bool from the two literals and from
        // the setter.
        addSetterRows("requiresMfa", &AppModel::setRequiresMfa, true, false, SIGNAL(requiresMfaChanged()));
        addSetterRows("authenticationSheetOpen", &AppModel::setAuthenticationSheetOpen, true, false,
                      SIGNAL(authenticationSheetOpenChanged()));

        // Used as prepare when the rig's starting state is already what the act needs.
        const ModelStep nothing = [](AppModelRig &) {
        };
        const ModelStep reload = [](AppModelRig &rig) {
            runSync(rig.model->reloadState());
        };
        const ModelStep selectShown = [](AppModelRig &rig) {
            runSync(rig.model->selectAccount(*rig.model->selectedAccount()));
        };
        // Adds a second stored account and reloads, so the model can see it before selectOwner
        // switches the selection to it.
        const ModelStep addOwner = [](AppModelRig &rig) {
            rig.store.mutate([&](CompanionState &state) {
                state.accounts.append(plainAccount(QStringLiteral("owner"), false, rig.clock.now()));
            });
            runSync(rig.model->reloadState());
        };
        const ModelStep selectOwner = [](AppModelRig &rig) {
            runSync(rig.model->selectAccount(*rig.stored(QStringLiteral("owner"))));
        };
        // Replaces the jobs with one delivered job, so the reloaded file differs from the one
        // already read and stateChanged must fire once.
        const ModelStep writeAndReload = [](AppModelRig &rig) {
            rig.store.mutate([&](CompanionState &state) {
                state.jobs = {
                    queuedJob(*rig.model->selectedAccountID(), rig.clock.now(), UploadJobStatus::delivered)};
            });
            runSync(rig.model->reloadState());
        };
        const ModelStep signIn = [](AppModelRig &rig) {
            // QVERIFY inside a lambda returns only from the lambda, so a failed sign-in is
            // recorded and act ends early.
            QVERIFY(runSync(rig.model->signIn(email, rig.password, SignInIntent::engineer())));
        };
        const ModelStep cancelledWebSignIn = [](AppModelRig &rig) {
            auto signingIn = rig.model->signInWithOAuth(OAuthProvider::google, SignInIntent::engineer());
            // The cancel waits until the browser session is open, so the provider has already been
            // named; that gives the two expected emissions, set then cleared.
            QTRY_VERIFY(rig.webSession->isOpen());
            rig.model->cancelWebSignIn();
            QVERIFY(!runSync(std::move(signingIn)));
        };
        const ModelStep uploadPass = [](AppModelRig &rig) {
            rig.store.mutate([&](CompanionState &state) {
                state.jobs = {queuedJob(*rig.model->selectedAccountID(), rig.clock.now())};
            });
            runSync(rig.model->reloadState());
            // Queues one job, reloads so the model sees it, then starts a pass;
            // isProcessingUploads should go on then off, which is two emissions.
            rig.model->processQueueIfNeeded();
            // The pass ends with a session load: the client must not outlive the rig mid-way.
            QTRY_VERIFY(!rig.model->isProcessingUploads() && !rig.model->isLoading());
        };

        QTest::newRow("state: an unchanged file read again")
            << nothing << reload << QByteArray(SIGNAL(stateChanged())) << 0;
        QTest::newRow("state: a file read after a write")
            << nothing << writeAndReload << QByteArray(SIGNAL(stateChanged())) << 1;
        QTest::newRow("selectedAccountID: the shown account selected again")
            << nothing << selectShown << QByteArray(SIGNAL(selectedAccountIDChanged())) << 0;
        QTest::newRow("selectedAccountID: another account selected")
            << addOwner << selectOwner << QByteArray(SIGNAL(selectedAccountIDChanged())) << 1;
        // prepare loads the list first, so the act loads an identical list and sessionsChanged
        // must stay silent.
        QTest::newRow("sessions: the same list loaded again")
            << ModelStep(loadSessions) << ModelStep(loadSessions) << QByteArray(SIGNAL(sessionsChanged()))
            << 0;
        QTest::newRow("sessions: a list loaded")
            << nothing << ModelStep(loadSessions) << QByteArray(SIGNAL(sessionsChanged())) << 1;
        QTest::newRow("requestedOAuthUnlock: the same unlock asked again")
            << reauthenticationUrl(QStringLiteral("google")) << reauthenticationUrl(QStringLiteral("google"))
            << QByteArray(SIGNAL(requestedOAuthUnlockChanged())) << 0;
        QTest::newRow("requestedOAuthUnlock: another provider asked")
            << reauthenticationUrl(QStringLiteral("google")) << reauthenticationUrl(QStringLiteral("apple"))
            << QByteArray(SIGNAL(requestedOAuthUnlockChanged())) << 1;
        // The sign-in raises it and so does the session load inside it: on and off once.
        QTest::newRow("isLoading: a sign-in that loads sessions")
            << nothing << signIn << QByteArray(SIGNAL(isLoadingChanged())) << 2;
        QTest::newRow("activeOAuthProvider: a web sign-in, named then cleared")
            << nothing << cancelledWebSignIn << QByteArray(SIGNAL(activeOAuthProviderChanged())) << 2;
        QTest::newRow("isProcessingUploads: one pass, on then off")
            << nothing << uploadPass << QByteArray(SIGNAL(isProcessingUploadsChanged())) << 2;
    }

    // A signed-in Engineer, shown and selected; each row prepares, then acts while watched.
    void notifiesOnlyOfChanges()
    {
        QFETCH(ModelStep, prepare);
        QFETCH(ModelStep, act);
        QFETCH(QByteArray, signal);
        QFETCH(int, emissions);
        // A new rig per row keeps one row's emissions and stored state out of the next.
        AppModelRig rig;
        rig.addEngineerUser(email, 11);
        rig.signInThroughClient(email, false);
        runSync(rig.model->reloadState());
        prepare(rig);
        // The spy attaches only after prepare, so whatever prepare emits is never counted; signal
        // holds the SIGNAL() string form that this constructor takes.
        QSignalSpy spy(rig.model.get(), signal.constData());

        act(rig);

        QCOMPARE(spy.count(), emissions);
    }

    // The rows bracket the unlock's end: at 299 seconds after sign-in the account is still
    // unlocked, and at 300 it is locked.
    void isLockedFollowsTheModelsClock_data()
    {
        QTest::addColumn<int>("secondsAfterSignIn");
        QTest::addColumn<bool>("locked");
        QTest::newRow("just signed in") << 0 << false;
        QTest::newRow("last second of the unlock") << 299 << false;
        QTest::newRow("the unlock's end") << 300 << true;
    }

    // The rig's clock is not the computer's: a rule read from the system clock gets a
    // row wrong whatever today's date is.
    void isLockedFollowsTheModelsClock()
    {
        QFETCH(int, secondsAfterSignIn);
        QFETCH(bool, locked);
        AppModelRig rig;
        rig.addEngineerUser(email, 11);
        // Signs in with the flag set to true, as the lock rows need, and keeps the stored account
        // so isLocked is asked about that record.
        const StoredAccount account = *rig.stored(rig.signInThroughClient(email, true).id);

        rig.clock.advance(secondsAfterSignIn);

        QCOMPARE(rig.model->isLocked(account), locked);
    }

    void anUnlockRunningOutShowsThroughStateReloaded()
    {
        AppModelRig rig;
        // Only this test starts the model, because here the reload after the unlock ends must come
        // from the model itself and not from the test.
        runSync(rig.model->start());
        rig.addEngineerUser(email, 11);
        rig.signInThroughClient(email, true);
        runSync(rig.model->reloadState());
        QVERIFY(!rig.model->isLocked(*rig.model->selectedAccount()));
        QSignalSpy reloaded(rig.model.get(), &AppModel::stateReloaded);
        QSignalSpy changed(rig.model.get(), &AppModel::stateChanged);

        // Moves the rig clock to the first locked second, matching the 300-second row above.
        rig.clock.advance(300);

        // The reload happens asynchronously, so the test polls until stateReloaded has fired at
        // least once.
        QTRY_VERIFY(!reloaded.isEmpty());
        QVERIFY(rig.model->isLocked(*rig.model->selectedAccount()));
        // Nothing in the file changed: the reload is the views' only cue.
        QCOMPARE(changed.count(), 0);
    }

    void cancelWebSignInEndsItAtOnce_data()
    {
        QTest::addColumn<bool>("browserOpen");
        QTest::newRow("browser open") << true;
        QTest::newRow("browser not open yet") << false;
    }

    void cancelWebSignInEndsItAtOnce()
    {
        QFETCH(bool, browserOpen);
        AppModelRig rig;
        // The task is kept unawaited, so the sign-in is still in progress when the cancel arrives.
        auto signingIn = rig.model->signInWithOAuth(OAuthProvider::google, SignInIntent::engineer());
        if (browserOpen) {
            QTRY_VERIFY(rig.webSession->isOpen());
        }
        // isLoading is already true before the browser opens, in both rows.
        QVERIFY(rig.model->isLoading());

        rig.model->cancelWebSignIn();

        if (browserOpen) {
            // No turn of the event loop, let alone the ten-minute time-out.
            QVERIFY(!rig.model->isLoading());
            QCOMPARE(rig.model->errorMessage(), std::optional(cancelled));
        }
        // A five-second limit keeps a cancel that never ends the task from hanging the test; the
        // task must report failure.
        QVERIFY(!runSync(std::move(signingIn), std::chrono::seconds(5)));
        QCOMPARE(rig.model->errorMessage(), std::optional(cancelled));
        QVERIFY(!rig.model->isLoading());
        QCOMPARE(rig.model->activeOAuthProvider(), std::nullopt);
        // With the browser already open exactly one page was opened; cancelling before it opened
        // means nothing reached the browser.
        QCOMPARE(rig.browser.opened.size(), browserOpen ? 1 : 0);
        QVERIFY(!rig.webSession->isOpen());

        // The cancel belonged to that sign-in only: the next one reaches the browser.
        auto again = rig.model->signInWithOAuth(OAuthProvider::apple, SignInIntent::engineer());
        // A later sign-in with another provider still opens a web session, showing the earlier
        // cancel did not stay in force.
        QTRY_VERIFY(rig.webSession->isOpen());
        rig.model->cancelWebSignIn();
        QVERIFY(!runSync(std::move(again), std::chrono::seconds(5)));
    }
};

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestAppModelViewContract)
#include "TestAppModelViewContract.moc"

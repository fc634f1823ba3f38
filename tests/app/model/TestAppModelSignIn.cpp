/*
 * Covers the app model's sign-in paths: password sign-in with its local checks and TOTP second
 * factor, web sign-in through a browser double, OAuth unlock of a locked account, and sign-in
 * intents for Studio owners and roster Engineers. Helpers read the raw state file for byte-level
 * comparisons, play the browser by following redirects until an app address appears, and derive a
 * wrong six-digit code from a right one. Each test uses a fresh AppModelRig and checks the error
 * text, the loading and second-factor flags, stored accounts and vault tokens.
 */
#include "support/AppModelRig.h"

#include "doubles/PlainHttp.h"
#include "support/PrivateBus.h"

#include <QFile>
#include <QTest>

using namespace velbrook;
using namespace velbrook::test;

namespace {
// Message shown when the local email and password check refuses the input.
const QString invalidCredentials = QStringLiteral("Enter a valid email and password.");

// Reads the state file as raw bytes so a test can prove nothing was rewritten; a file that cannot
// be opened yields an empty array.
QByteArray stateBytes(const SharedStore &store)
{
    QFile file(store.stateURL().toLocalFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The browser's part of a web sign-in: waits for the page the app opened and follows the
// provider's and the service's redirects. Returns the app address they lead to.
QString browseBackToTheApp(AppModelRig &rig)
{
    // Waits up to 5 s for the app to open a page; on timeout, empty text lets the caller fail with
    // its own message.
    if (!QTest::qWaitFor([&] { return !rig.browser.opened.isEmpty(); }, 5000)) {
        return QString();
    }
    QUrl next = rig.browser.opened.takeLast();
    // At most two hops are followed. A Location in the velbrook-mac scheme ends the walk, any
    // other value becomes the next request, and running out of hops returns empty text.
    for (int hop = 0; hop < 2; ++hop) {
        const doubles::PlainReply reply = doubles::plainRequest(rig.network, "GET", next);
        const QString location = QString::fromUtf8(reply.header("Location").value_or(QByteArray()));
        if (location.startsWith(QStringLiteral("velbrook-mac:"))) {
            return location;
        }
        next = QUrl(location);
    }
    return QString();
}

// ...and hands the app address to the router.
void actAsBrowser(AppModelRig &rig)
{
    const QString location = browseBackToTheApp(rig);
    // On failure QVERIFY2 returns from this helper only, and the failure is recorded for the
    // running test.
    QVERIFY2(!location.isEmpty(), "the sign-in page did not lead back to the app");
    QVERIFY(rig.router.routeRaw(location));
}

QString wrongCode(const QString &right)
{
    // Adds one to the right code and wraps at 1000000, then pads to six digits, so the result
    // always differs yet keeps the valid format: 004211 becomes 004212, and 999999 becomes 000000.
    return QStringLiteral("%1").arg((right.toInt() + 1) % 1000000, 6, 10, QLatin1Char('0'));
}
} // namespace

class TestAppModelSignIn : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
    }

    void refusesCredentialsWithoutARequest_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        // Each row fails exactly one local check: the email has no @, or the password has only
        // five characters.
        QTest::newRow("no @") << "a.example.com"
                              << "secret1";
        QTest::newRow("five characters") << "a@example.com"
                                         << "12345";
    }

    void refusesCredentialsWithoutARequest()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        AppModelRig rig;
        rig.addEngineerUser(QStringLiteral("a@example.com"), 11);

        QVERIFY(!runSync(rig.model->signIn(email, password, SignInIntent::engineer())));

        QCOMPARE(rig.model->errorMessage(), std::optional(invalidCredentials));
        QVERIFY(!rig.model->isLoading());
        // Neither double recorded a request, so the refusal happened before any network call.
        QVERIFY(rig.auth.requests().isEmpty());
        QVERIFY(rig.service.requests().isEmpty());
    }

    void guardedOperationsRefuseWhileLoading()
    {
        AppModelRig rig;
        const QString user = rig.addEngineerUser(QStringLiteral("a@example.com"), 11);
        const StoredAccount stored = rig.signInThroughClient(QStringLiteral("a@example.com"), true);
        // The web sign-in is left pending: once the browser double has opened its page, the model
        // is loading with Google as the active provider.
        auto webSignIn = rig.model->signInWithOAuth(OAuthProvider::google, SignInIntent::engineer());
        QTRY_VERIFY(!rig.browser.opened.isEmpty());
        QVERIFY(rig.model->isLoading());
        // The preset error and second-factor flag let the test show that the guarded calls below
        // change nothing.
        rig.model->setErrorMessage(QStringLiteral("on screen"));
        rig.model->setRequiresMfa(true);

        // While the first web sign-in is loading, a second web sign-in, an OAuth unlock and code
        // verification all refuse, and none opens another page.
        QVERIFY(!runSync(rig.model->signInWithOAuth(OAuthProvider::apple, SignInIntent::engineer())));
        QVERIFY(!runSync(rig.model->unlockWithOAuth(stored, OAuthProvider::apple)));
        QVERIFY(!runSync(rig.model->verifyMfa(QStringLiteral("123456"))));

        QCOMPARE(rig.model->errorMessage(), std::optional(QStringLiteral("on screen")));
        QCOMPARE(rig.model->activeOAuthProvider(), std::optional(OAuthProvider::google));
        QVERIFY(rig.model->requiresMfa());
        QCOMPARE(rig.browser.opened.size(), 1);

        // A password operation has no guard: it runs, and clears isLoading when it ends.
        QVERIFY(
            !runSync(rig.model->signIn(QStringLiteral("a"), QStringLiteral("b"), SignInIntent::engineer())));
        QCOMPARE(rig.model->errorMessage(), std::optional(invalidCredentials));
        QVERIFY(!rig.model->isLoading());

        // Cancelling the web session ends the pending sign-in with the cancellation message and
        // clears the provider and loading. Only the account signed in through the client stays
        // stored.
        rig.webSession->cancel();
        QVERIFY(!runSync(std::move(webSignIn)));
        QCOMPARE(rig.model->errorMessage(), std::optional(QStringLiteral("Sign in was cancelled.")));
        QCOMPARE(rig.model->activeOAuthProvider(), std::nullopt);
        QVERIFY(!rig.model->isLoading());
        QCOMPARE(rig.store.loadState().accounts.size(), 1);
        QCOMPARE(rig.store.loadState().accounts.constFirst().id, user);
    }

    void secondFactorCompletesTheSignIn()
    {
        AppModelRig rig;
        const QString user = rig.addEngineerUser(QStringLiteral("a@example.com"), 11);
        const QString factor = rig.auth.addTotpFactor(user);

        // The password is right, but the user has a TOTP factor, so signIn returns false and asks
        // for a code without an error and without storing the account yet.
        QVERIFY(!runSync(
            rig.model->signIn(QStringLiteral("a@example.com"), rig.password, SignInIntent::engineer())));
        QVERIFY(rig.model->requiresMfa());
        QCOMPARE(rig.model->errorMessage(), std::nullopt);
        QVERIFY(rig.store.loadState().accounts.isEmpty());

        // A right code finishes the sign-in: the account is stored, selected and made active, and
        // its one session is loaded.
        QVERIFY(runSync(rig.model->verifyMfa(rig.auth.totpCode(factor))));
        QVERIFY(!rig.model->requiresMfa());
        QCOMPARE(rig.model->selectedAccountID(), std::optional(user));
        QCOMPARE(rig.store.loadState().activeAccountID, std::optional(user));
        QCOMPARE(rig.model->sessions().size(), 1);
        QVERIFY(!rig.model->isLoading());
    }

    void refusesWrongAndExpiredCodes_data()
    {
        QTest::addColumn<QString>("code"); // "wrong", "cancelled", "late" or the text typed
        QTest::addColumn<QString>("message");

        const QString expired = QStringLiteral("Verification expired. Sign in again to request a new code.");
        const QString malformed = QStringLiteral("Enter the six-digit verification code.");
        // Rows: a wrong six-digit code, two codes refused by format, a right code 300 s after the
        // challenge, and a right code after the challenge was cancelled.
        QTest::newRow("wrong code") << "wrong"
                                    << "Verification failed. Check the code or sign in again.";
        QTest::newRow("five digits") << "12345" << malformed;
        QTest::newRow("not all digits") << "12345a" << malformed;
        QTest::newRow("300 s after the challenge") << "late" << expired;
        QTest::newRow("after cancelling") << "cancelled" << expired;
    }

    void refusesWrongAndExpiredCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        AppModelRig rig;
        const QString user = rig.addEngineerUser(QStringLiteral("a@example.com"), 11);
        const QString factor = rig.auth.addTotpFactor(user);
        QVERIFY(!runSync(
            rig.model->signIn(QStringLiteral("a@example.com"), rig.password, SignInIntent::engineer())));
        QVERIFY(rig.model->requiresMfa());
        QString typed = code;
        // The keywords are turned into the text actually typed; every other row types its code as
        // written.
        if (code == QStringLiteral("wrong")) {
            typed = wrongCode(rig.auth.totpCode(factor));
        } else if (code == QStringLiteral("late")) {
            // A right code typed exactly 300 s after the challenge is already refused as expired.
            rig.clock.advance(300);
            typed = rig.auth.totpCode(factor);
        } else if (code == QStringLiteral("cancelled")) {
            runSync(rig.model->cancelPendingMfa());
            typed = rig.auth.totpCode(factor);
        }

        QVERIFY(!runSync(rig.model->verifyMfa(typed)));

        QCOMPARE(rig.model->errorMessage(), std::optional(message));
        // Every refusal keeps the code prompt up, clears loading and stores no account.
        QVERIFY(rig.model->requiresMfa());
        QVERIFY(!rig.model->isLoading());
        QVERIFY(rig.store.loadState().accounts.isEmpty());
    }

    // Spellings of the way back that QUrl reads as the same address: only the exact one
    // signs in, checked on the text that came through the router.
    void webSignInTakesOnlyTheExactCallback_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::addColumn<QString>("outcome"); // "signed in", "dropped", or the message shown
        // A capitalised host and an encoded path still reach the model as app addresses but fail
        // its exact text check; a capitalised scheme is not routed at all.
        const QString invalid = QStringLiteral("Secure sign-in returned through an invalid callback.");
        QTest::newRow("exact form") << "velbrook-mac://oauth/callback"
                                    << "signed in";
        QTest::newRow("capitalised host") << "velbrook-mac://OAUTH/callback" << invalid;
        QTest::newRow("encoded path") << "velbrook-mac://oauth/%63allback" << invalid;
        QTest::newRow("capitalised scheme") << "VELBROOK-MAC://oauth/callback"
                                            << "dropped";
    }

    void webSignInTakesOnlyTheExactCallback()
    {
        QFETCH(QString, spelling);
        QFETCH(QString, outcome);
        AppModelRig rig;
        const QString user = rig.addEngineerUser(QStringLiteral("a@example.com"), 11);
        // Google is allowed for this user and approval is automatic on the auth double, so
        // following the redirects alone reaches the callback.
        rig.auth.allowProvider(user, QStringLiteral("google"));
        rig.auth.setAutoApprove(QStringLiteral("a@example.com"));
        auto signingIn = rig.model->signInWithOAuth(OAuthProvider::google, SignInIntent::engineer());

        const QString exact = QStringLiteral("velbrook-mac://oauth/callback");
        QString arrived = browseBackToTheApp(rig);
        QVERIFY(arrived.startsWith(exact + u'?'));
        // Only the callback prefix is respelled; the query that carries the result stays as it
        // was.
        arrived.replace(0, exact.size(), spelling);
        // routeRaw returns true for every spelling except the capitalised scheme.
        QCOMPARE(rig.router.routeRaw(arrived), outcome != u"dropped");
        if (outcome == u"dropped") {
            // Not an app URL at all: the sign-in still waits.
            QVERIFY(rig.webSession->isOpen());
            // In the dropped row nothing completes the pending sign-in, so it is cancelled by hand
            // and ends with the cancellation message.
            rig.model->cancelWebSignIn();
        }

        const bool signedIn = runSync(std::move(signingIn));
        QCOMPARE(signedIn, outcome == u"signed in");
        QCOMPARE(rig.stored(user).has_value(), signedIn);
        if (!signedIn) {
            QCOMPARE(
                rig.model->errorMessage(),
                std::optional(outcome == u"dropped" ? QStringLiteral("Sign in was cancelled.") : outcome));
            // A refused sign-in leaves no vault token behind.
            QVERIFY(!runSync(rig.vault.loadToken(user)));
        }
    }

    void oauthUnlockByAnotherUserWritesNothing()
    {
        AppModelRig rig;
        const QString user = rig.addEngineerUser(QStringLiteral("a@example.com"), 11);
        const QString stranger =
            rig.addEngineerUser(QStringLiteral("g@example.com"), 12, QStringLiteral("Gil"));
        // Only the stranger may use Google, so the browser round trip signs in as the stranger
        // while the stored user is the one being unlocked.
        rig.auth.allowProvider(stranger, QStringLiteral("google"));
        rig.auth.setAutoApprove(QStringLiteral("g@example.com"));
        rig.signInThroughClient(QStringLiteral("a@example.com"), true);
        rig.store.lockProtectedAccounts();
        // The raw state bytes and the user's token are captured after locking, so any write during
        // the failed unlock would show.
        const QByteArray before = stateBytes(rig.store);
        const auto tokenBefore = runSync(rig.vault.loadToken(user));

        // The reauth address only records a request; handleOAuthUnlockRequest takes it and clears
        // it before the browser acts.
        QVERIFY(rig.router.routeRaw(
            QStringLiteral("velbrook-mac://reauth?accountID=%1&provider=google").arg(user)));
        const OAuthUnlockRequest request = *rig.model->requestedOAuthUnlock();
        auto unlocking = rig.model->handleOAuthUnlockRequest(request);
        QCOMPARE(rig.model->requestedOAuthUnlock(), std::nullopt);
        actAsBrowser(rig);
        runSync(std::move(unlocking));

        QCOMPARE(rig.model->errorMessage(),
                 std::optional(QStringLiteral("That Google account belongs to a different Velbrook user.")));
        QCOMPARE(rig.model->activeOAuthProvider(), std::nullopt);
        // The mismatch writes nothing: the state bytes and the user's token are unchanged, the
        // stranger has no token, and the user stays locked.
        QCOMPARE(stateBytes(rig.store), before);
        QCOMPARE(runSync(rig.vault.loadToken(user)), tokenBefore);
        QVERIFY(!runSync(rig.vault.loadToken(stranger)));
        QVERIFY(rig.isLocked(user));

        // An empty account id is reported as no longer saved, and no page is opened.
        runSync(rig.model->handleOAuthUnlockRequest({QString(), OAuthProvider::apple}));
        QCOMPARE(rig.model->errorMessage(),
                 std::optional(QStringLiteral("That Engineer account is no longer saved on this Mac.")));
        QVERIFY(rig.browser.opened.isEmpty());
    }

    void engineerSignInFollowsTheStudioEnrolment_data()
    {
        QTest::addColumn<bool>("enrolled");
        QTest::newRow("no Studio enrolled") << false;
        QTest::newRow("shared Studio computer") << true;
    }

    void engineerSignInFollowsTheStudioEnrolment()
    {
        QFETCH(bool, enrolled);
        AppModelRig rig;
        const QString other = rig.addEngineerUser(QStringLiteral("o@example.com"), 12, QStringLiteral("Oda"));
        const QString user = rig.addEngineerUser(QStringLiteral("a@example.com"), 11);
        // What an enrolment leaves behind: every account password-on-switch.
        rig.signInThroughClient(QStringLiteral("o@example.com"), enrolled);
        if (enrolled) {
            // The enrolment names o as owner with an empty roster, which is enough for the model
            // to treat this as a shared Studio computer.
            rig.store.mutate([&](CompanionState &state) {
                state.enrolledStudio =
                    EnrolledStudio{OwnedStudio{7, QStringLiteral("North Room")}, other, {}, rig.clock.now()};
            });
        }
        runSync(rig.model->reloadState());

        QVERIFY(runSync(
            rig.model->signIn(QStringLiteral("a@example.com"), rig.password, SignInIntent::engineer())));

        // On a Studio computer the new Engineer must give a password on switch, and o becomes
        // locked; without enrolment neither happens.
        QCOMPARE(rig.stored(user)->requiresPasswordOnSwitch, enrolled);
        QCOMPARE(rig.isLocked(other), enrolled);
        QCOMPARE(rig.model->selectedAccountID(), std::optional(user));
    }

    void rosterSignInMustMatchTheEngineer()
    {
        AppModelRig rig;
        rig.addEngineerUser(QStringLiteral("a@example.com"), 11);
        // Roster entry 99 matches no user in the rig, whose only Engineer has id 11, so the
        // sign-in must be refused.
        const EngineerIdentity listed{99,
                                      7,
                                      QStringLiteral("North Room"),
                                      QStringLiteral("Noor"),
                                      QStringLiteral("Mix engineer"),
                                      std::nullopt};

        QVERIFY(!runSync(rig.model->signIn(QStringLiteral("a@example.com"), rig.password,
                                           SignInIntent::rosterEngineer(listed))));

        QCOMPARE(rig.model->errorMessage(),
                 std::optional(QStringLiteral("That sign-in does not belong to the selected Engineer.")));
        QVERIFY(rig.store.loadState().accounts.isEmpty());
    }

    void intentTexts()
    {
        const EngineerIdentity identity{42,
                                        7,
                                        QStringLiteral("North Room"),
                                        QStringLiteral("Noor"),
                                        QStringLiteral("Mix engineer"),
                                        std::nullopt};
        const SignInIntent roster = SignInIntent::rosterEngineer(identity);
        // A roster intent's id embeds the Engineer id, so 42 gives roster-42, and its title and
        // message use the name.
        QCOMPARE(roster.id(), QStringLiteral("roster-42"));
        QCOMPARE(roster.title(), QStringLiteral("Add Noor"));
        QCOMPARE(roster.message(), QStringLiteral("Noor must sign in to their own Velbrook account."));
        EngineerIdentity renamed = identity;
        renamed.name = QStringLiteral("Noor A.");
        // Intent equality covers the whole identity: only the name differs, yet the two intents
        // are unequal.
        QVERIFY(!(roster == SignInIntent::rosterEngineer(renamed)));
        QCOMPARE(SignInIntent::studioOwner().id(), QStringLiteral("studio-owner"));
    }
};

QTEST_MAIN(TestAppModelSignIn)
#include "TestAppModelSignIn.moc"

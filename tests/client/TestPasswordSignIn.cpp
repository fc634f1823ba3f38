/*
 * Tests email-and-password sign-in on the client: the credential rule, unlocking a stored account
 * with its password, and a full run through a second factor, token refresh and sign-out. Most
 * tests use ClientRig's in-memory vault. The MFA test uses a real KeychainVault, which needs the
 * private D-Bus session. Outcomes are compared as strings from test::outcome and test::failure.
 */
#include "foundation/api/EligibleSessionsResponse.h"
#include "foundation/keychain/KeychainVault.h"
#include "support/ClientRig.h"
#include "support/Outcome.h"
#include "support/PrivateBus.h"

#include <QJsonDocument>
#include <QTest>

using namespace velbrook;
using namespace velbrook::doubles;
using test::failure;
using test::outcome;
using C = VelbrookError::Case;

namespace {
// The single validation message used for every rejected email or password.
const QString invalidCredentials = QStringLiteral("Enter a valid email and password.");
} // namespace

class TestPasswordSignIn : public QObject {
    Q_OBJECT

private slots:
    void appliesTheCredentialRule_data()
    {
        QTest::addColumn<QString>("typedEmail");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sentEmail"); // empty: refused before anything is sent

        // The email is trimmed and lowercased before it is sent, while the password is sent
        // exactly as typed, spaces included.
        QTest::newRow("spaces and capitals") << " \tEng@Example.COM\n"
                                             << "secret"
                                             << "eng@example.com";
        QTest::newRow("password kept as typed") << "eng@example.com"
                                                << "  pw  "
                                                << "eng@example.com";
        // Length is counted in graphemes: the joined emoji and the e with a combining accent count
        // as one each, giving six.
        QTest::newRow("six graphemes of many code points")
            << "eng@example.com" << QString::fromUtf8("👨‍👩‍👧e\u0301abcd") << "eng@example.com";
        QTest::newRow("five characters") << "eng@example.com"
                                         << "12345"
                                         << "";
        // Six code units but five graphemes, so it falls short of the six-grapheme minimum.
        QTest::newRow("six code units, five graphemes")
            << "eng@example.com" << QString::fromUtf8("abce\u0301d") << "";
        QTest::newRow("no @") << "eng.example.com"
                              << "secret"
                              << "";
    }

    void appliesTheCredentialRule()
    {
        QFETCH(QString, typedEmail);
        QFETCH(QString, password);
        QFETCH(QString, sentEmail);

        test::ClientRig rig;
        const QString id = rig.world.seedEngineer("eng@example.com", password);
        MacAuthenticationContext context;
        context.signInMethod = AccountSignInMethod::apple; // a password sign-in is stored as one
        // A leftover OAuth state in the context has no effect on a password sign-in: no OAuth
        // session is posted.
        context.oauthState = QStringLiteral("leftover");

        const QString result = outcome(rig.client->signIn(typedEmail, password, context));
        if (sentEmail.isEmpty()) {
            QCOMPARE(result, failure(C::validation, invalidCredentials));
            // A rejected rule stops the call before anything is sent to either double.
            QVERIFY(rig.auth.requests().isEmpty());
            QVERIFY(rig.service.requests().isEmpty());
            return;
        }
        QCOMPARE(result, QStringLiteral("ok"));
        const QJsonObject sent =
            QJsonDocument::fromJson(rig.auth.requests("POST", "/auth/v1/token").first().body).object();
        QCOMPARE(sent, (QJsonObject{{"email", sentEmail}, {"password", password}}));
        // The stored method becomes password whatever method the context gave.
        QCOMPARE(rig.stored(id)->signInMethod, std::optional(AccountSignInMethod::password));
        QCOMPARE(rig.service.requests("POST", "/api/mac/oauth/session").size(), 0);
    }

    void unlocksOnlyTheSameAccount_data()
    {
        QTest::addColumn<QString>("storedEmail");
        QTest::addColumn<QString>("expected");
        // The stored email is normalised before comparison, so a leading space and capitals still
        // match the signed-in user.
        QTest::newRow("same account") << " ENG@example.com"
                                      << "ok";
        QTest::newRow("password of another account")
            << "other@example.com"
            << failure(C::authentication, "That password belongs to a different Velbrook account.");
        // A stored email without @ fails validation before the password is checked.
        QTest::newRow("stored e-mail without @") << "eng" << failure(C::validation, invalidCredentials);
    }

    void unlocksOnlyTheSameAccount()
    {
        QFETCH(QString, storedEmail);
        QFETCH(QString, expected);

        test::ClientRig rig;
        const QString id = rig.world.seedEngineer("eng@example.com", "secret1");
        rig.auth.addUser("other@example.com", "secret1");
        StoredAccount account = rig.account(id);
        account.email = storedEmail;
        account.requiresPasswordOnSwitch = true;
        account.signInMethod = AccountSignInMethod::google;
        // The unlock window has already expired, and the clock moves 10 s on, so the unlock has to
        // set a new expiry.
        account.interactiveUnlockExpiresAt = StoredAccount::distantPast();
        rig.store->upsertAccount(account, true);
        rig.clock.advance(10);

        QCOMPARE(outcome(rig.client->unlockWithPassword(account, "secret1")), expected);
        const StoredAccount after = *rig.stored(id);
        if (expected != "ok") {
            // On failure the stored account is left exactly as it was and no token is saved.
            QCOMPARE(after, account);
            QVERIFY(rig.memoryVault.items.isEmpty());
            return;
        }
        // A successful unlock opens a 300-second window from the current clock time.
        QCOMPARE(after.interactiveUnlockExpiresAt, std::optional(rig.clock.now().addSecs(300)));
        QCOMPARE(after.signInMethod, std::optional(AccountSignInMethod::password));
        QCOMPARE(after.requiresPasswordOnSwitch, true);
        QCOMPARE(rig.memoryVault.token(id)->user.id, id);
    }

    void signsInWithASecondFactorAndSignsOut()
    {
        // KeychainVault needs the private bus; without it the test fails rather than skips.
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
        KeychainVault keychain(KeychainVault::Process::app);
        test::ClientRig rig(&keychain);
        const auto [id, factor] = rig.world.seedMfaEngineer("eng@example.com", "secret1");
        rig.world.seedBooking(501, 11, QStringLiteral("Nova"));
        MacAuthenticationContext context;
        context.requiresEngineerProfile = true;

        QCOMPARE(outcome(rig.client->signIn("eng@example.com", "secret1", context)),
                 QStringLiteral("mfa required"));
        // Until the code is verified, neither the store nor the keychain holds anything.
        QVERIFY(rig.store->loadState().accounts.isEmpty());
        QCOMPARE(test::runSync(keychain.loadToken(id)), std::nullopt);

        const StoredAccount account = test::runSync(rig.client->verifyMfa(rig.auth.totpCode(factor)));
        QCOMPARE(account.id, id);
        QCOMPARE(rig.store->loadState().activeAccountID, std::optional(id));
        const std::optional<AuthTokenBundle> saved = test::runSync(keychain.loadToken(id));
        QVERIFY(saved);
        // The saved token is at aal2, the level after a TOTP check.
        QCOMPARE(rig.auth.resolveAccessToken(saved->accessToken)->aal, QStringLiteral("aal2"));

        rig.auth.expireAccessTokens();
        const auto sessions = test::runSync(
            rig.client->authorizedRequest<EligibleSessionsResponse>(id, "/api/mac/sessions", "GET", {}));
        QCOMPARE(sessions.sessions.size(), 1);
        QCOMPARE(sessions.sessions.first().id, 501);
        // Two requests and one refresh grant: the expired token was refreshed once and the request
        // was sent again.
        QCOMPARE(rig.service.requests("GET", "/api/mac/sessions").size(), 2);
        QCOMPARE(rig.grants("refresh_token"), 1);
        const AuthTokenBundle refreshed = *test::runSync(keychain.loadToken(id));
        QVERIFY(refreshed.accessToken != saved->accessToken);

        test::runSync(rig.client->signOut(id));
        QCOMPARE(rig.auth.requests("POST", "/auth/v1/logout").size(), 1);
        // Sign-out revokes the refreshed token at the auth double and removes both the keychain
        // entry and the stored account.
        QVERIFY(!rig.auth.resolveAccessToken(refreshed.accessToken));
        QCOMPARE(test::runSync(keychain.loadToken(id)), std::nullopt);
        QVERIFY(rig.store->loadState().accounts.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPasswordSignIn)
#include "TestPasswordSignIn.moc"

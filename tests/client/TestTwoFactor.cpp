/*
 * Tests the client's two-factor sign-in against Auth and service doubles. Each test builds an
 * MfaRig, seeds factors on the auth double and signs in. It then checks four things: the outcome
 * string, the pending challenge the client holds, whether a session was stored, and which requests
 * reached the double. Scripted answers on the double stand in for refusals, silence or a foreign
 * account, so each failure path can be driven on its own.
 */
#include "doubles/ScriptedAnswer.h"
#include "support/ClientRig.h"
#include "support/Outcome.h"

#include <QJsonDocument>
#include <QTest>

using namespace velbrook;
using namespace velbrook::doubles;
using test::failure;
using test::outcome;
using C = VelbrookError::Case;

namespace {
// Shared by three cases: a challenge that ran out, verification with no challenge at all, and a
// challenge cleared by hand.
const QString expiredMessage = QStringLiteral("Verification expired. Sign in again to request a new code.");

// An Engineer on the Auth and service doubles, signed in up to the point where a code is asked.
struct MfaRig : test::ClientRig {
    QString userId;

    // Timeouts pass straight to the base rig. The seeded user's id is kept for adding factors and
    // for checking the stored session.
    explicit MfaRig(ClientTimeouts timeouts = {}) : test::ClientRig(nullptr, timeouts)
    {
        userId = world.seedEngineer(QStringLiteral("eng@example.com"), QStringLiteral("secret1"));
    }

    // Uses the seeded engineer's own credentials, so any failure comes from the MFA step or from a
    // scripted answer.
    QString signIn()
    {
        return outcome(client->signIn(QStringLiteral("eng@example.com"), QStringLiteral("secret1"),
                                      MacAuthenticationContext{}));
    }
    QString verify(const QString &code) { return outcome(client->verifyMfa(code)); }
};
} // namespace

class TestTwoFactor : public QObject {
    Q_OBJECT

private slots:
    void challengesTheFirstVerifiedTotpFactor_data()
    {
        QTest::addColumn<QStringList>("factors"); // "type/status"
        QTest::addColumn<int>("challenged");      // -1: no challenge, signed in at once

        QTest::newRow("no factors") << QStringList() << -1;
        QTest::newRow("none verified") << QStringList{"totp/unverified", "phone/unverified"} << -1;
        // A verified phone at index 0 is passed over for the verified totp at index 1, and the
        // later totp at index 2 is never challenged.
        QTest::newRow("phone, totp, totp")
            << QStringList{"phone/verified", "totp/verified", "totp/verified"} << 1;
        // The unverified totp at index 0 is skipped, so the verified phone at index 1 is
        // challenged.
        QTest::newRow("unverified totp first") << QStringList{"totp/unverified", "phone/verified"} << 1;
        // With no totp, a verified phone is still challenged instead of signing in at once.
        QTest::newRow("only a phone") << QStringList{"phone/verified"} << 0;
    }

    void challengesTheFirstVerifiedTotpFactor()
    {
        QFETCH(QStringList, factors);
        QFETCH(int, challenged);

        MfaRig rig;
        QStringList ids;
        for (const QString &factor : factors) {
            // "totp/verified" splits into type "totp" and status "verified". The ids keep the
            // row's order, so `challenged` indexes them directly.
            ids.append(rig.auth.addFactor(rig.userId, factor.section('/', 0, 0), factor.section('/', 1)));
        }
        const QString result = rig.signIn();
        // Collects every POST under the factors path; only the challenge request should be there.
        const auto challenges = rig.auth.requests("POST", "/auth/v1/factors/*");
        if (challenged < 0) {
            QCOMPARE(result, QStringLiteral("ok"));
            QVERIFY(challenges.isEmpty());
            QVERIFY(rig.stored(rig.userId));
            return;
        }
        QCOMPARE(result, QStringLiteral("mfa required"));
        // While a challenge is pending, nothing reaches the session store or the memory vault.
        QVERIFY(!rig.stored(rig.userId));
        QVERIFY(rig.memoryVault.items.isEmpty());
        const auto pending = rig.client->pendingMfa();
        QVERIFY(pending);
        QCOMPARE(pending->factorID, ids[challenged]);
        // The challenge lives 300 seconds from sign-in, measured on the rig's clock and not on
        // wall time.
        QCOMPARE(pending->expiresAt, rig.clock.now().addSecs(300));
        QCOMPARE(challenges.size(), 1);
        QCOMPARE(challenges[0].path, "/auth/v1/factors/" + ids[challenged] + "/challenge");
        QCOMPARE(challenges[0].body, QByteArray("{}"));
        // The challenge request carries the access token held in the pending challenge, not a
        // stored session.
        QCOMPARE(*challenges[0].header("Authorization"), "Bearer " + pending->token.accessToken.toUtf8());
    }

    void challengeLivesFiveMinutes_data()
    {
        QTest::addColumn<int>("wait");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one second left") << 299 << "ok";
        // Expiry is inclusive: at 300 seconds the code is refused, while at 299 it passes.
        QTest::newRow("at the instant of expiry") << 300 << failure(C::authentication, expiredMessage);
    }

    void challengeLivesFiveMinutes()
    {
        QFETCH(int, wait);
        QFETCH(QString, expected);

        MfaRig rig;
        const QString factor = rig.auth.addTotpFactor(rig.userId);
        QCOMPARE(rig.signIn(), QStringLiteral("mfa required"));
        rig.clock.advance(wait);
        QCOMPARE(rig.verify(rig.auth.totpCode(factor)), expected);
        // The challenge is gone both after a successful verify and after an expired one.
        QVERIFY(!rig.client->pendingMfa());
        // A success adds the verify POST to the challenge POST, making 2. An expired challenge is
        // refused before sending anything, leaving only the challenge.
        QCOMPARE(rig.auth.requests("POST", "/auth/v1/factors/*").size(), expected == "ok" ? 2 : 1);
    }

    void withoutAChallengeNothingIsSent()
    {
        MfaRig rig;
        // With no sign-in there is no challenge, and the refusal matches the expired case.
        QCOMPARE(rig.verify(QStringLiteral("123456")), failure(C::authentication, expiredMessage));
        QVERIFY(rig.auth.requests().isEmpty());
    }

    void refusesMalformedCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("five digits") << "12345";
        QTest::newRow("seven digits") << "1234567";
        // Whitespace is not trimmed, and only ASCII digits count; both the full-width and
        // Arabic-Indic rows below are refused.
        QTest::newRow("leading space") << " 12345";
        QTest::newRow("six with a space around") << "123456 ";
        QTest::newRow("a letter") << "12345a";
        QTest::newRow("full-width digits") << QString::fromUtf8("１２３４５６");
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("١٢٣٤٥٦");
        QTest::newRow("empty") << "";
    }

    void refusesMalformedCodes()
    {
        QFETCH(QString, code);

        MfaRig rig;
        const QString factor = rig.auth.addTotpFactor(rig.userId);
        QCOMPARE(rig.signIn(), QStringLiteral("mfa required"));
        QCOMPARE(rig.verify(code), failure(C::validation, "Enter the six-digit verification code."));
        // Malformed codes are refused locally; the only POST recorded is the original challenge.
        QCOMPARE(rig.auth.requests("POST", "/auth/v1/factors/*").size(), 1);
        // A validation refusal keeps the challenge, so a correct code still succeeds afterwards.
        QCOMPARE(rig.verify(rig.auth.totpCode(factor)), QStringLiteral("ok"));
    }

    void refusedVerificationKeepsTheChallenge_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("429") << 429
                             << failure(C::authentication,
                                        "Too many verification attempts. Wait a moment and try again.");
        QTest::newRow("400") << 400
                             << failure(C::authentication,
                                        "Verification failed. Check the code or sign in again.");
        QTest::newRow("422") << 422
                             << failure(C::authentication,
                                        "Verification failed. Check the code or sign in again.");
        // Status 0 means the double stays silent; the client reports a network failure once its
        // timeout passes.
        QTest::newRow("no answer") << 0 << failure(C::network, "Secure verification is unavailable.");
    }

    void refusedVerificationKeepsTheChallenge()
    {
        QFETCH(int, status);
        QFETCH(QString, expected);

        ClientTimeouts timeouts;
        // Short only where the double never answers (an answer can be slow on a busy
        // machine), yet long enough for the second, answered, verification.
        if (!status) {
            timeouts.authService = std::chrono::seconds(2);
        }
        MfaRig rig(timeouts);
        const QString factor = rig.auth.addTotpFactor(rig.userId);
        QCOMPARE(rig.signIn(), QStringLiteral("mfa required"));
        rig.auth.script("POST", "/auth/v1/factors/*",
                        status ? ScriptedAnswer::reply(status, R"({"code":"mfa_verification_failed"})")
                               : ScriptedAnswer::silent());
        QCOMPARE(rig.verify(rig.auth.totpCode(factor)), expected);
        // A refused or unanswered verify leaves the challenge in place for another attempt.
        QVERIFY(rig.client->pendingMfa());
        // The second verify must reach the double's normal handling and succeed, completing
        // sign-in and storing the session.
        QCOMPARE(rig.verify(rig.auth.totpCode(factor)), QStringLiteral("ok"));
        QVERIFY(rig.stored(rig.userId));
    }

    void tokenOfAnotherUserClearsTheChallenge()
    {
        MfaRig rig;
        const QString factor = rig.auth.addTotpFactor(rig.userId);
        QCOMPARE(rig.signIn(), QStringLiteral("mfa required"));
        // A well-formed token response whose user is not the account being verified.
        const QJsonObject other{{"access_token", "at-x"},
                                {"refresh_token", "rt-x"},
                                {"expires_in", 3600},
                                {"user", QJsonObject{{"id", "someone-else"}}}};
        rig.auth.script("POST", "/auth/v1/factors/*",
                        ScriptedAnswer::reply(200, QJsonDocument(other).toJson(QJsonDocument::Compact)));
        QCOMPARE(rig.verify(rig.auth.totpCode(factor)),
                 failure(C::authentication, "Verification returned a different account."));
        // The account mismatch drops the challenge and stores nothing anywhere.
        QVERIFY(!rig.client->pendingMfa());
        QVERIFY(!rig.stored(rig.userId));
        QVERIFY(rig.memoryVault.items.isEmpty());
    }

    void aNewCheckDiscardsTheOldChallenge_data()
    {
        QTest::addColumn<QString>("userAnswer"); // what the user endpoint does on the second sign-in
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("keptOld");

        // An empty userAnswer means a wrong password. The sign-in fails before any new check
        // starts, so the earlier challenge survives.
        QTest::newRow("sign-in refused before the check")
            << ""
            << failure(C::authentication, "The email or password wasn’t accepted. Try Google or Apple if "
                                          "that’s how you signed up, or choose Forgot password?.")
            << true;
        // The remaining rows script the user endpoint and sign in with the right password. Any
        // failure at that check drops the old challenge.
        QTest::newRow("user call refused")
            << "500" << failure(C::authentication, "Verification failed. Check the code or sign in again.")
            << false;
        QTest::newRow("user call throttled")
            << "429"
            << failure(C::authentication, "Too many verification attempts. Wait a moment and try again.")
            << false;
        QTest::newRow("user call names another account")
            << "other" << failure(C::authentication, "Secure sign-in returned a different account.") << false;
    }

    void aNewCheckDiscardsTheOldChallenge()
    {
        QFETCH(QString, userAnswer);
        QFETCH(QString, expected);
        QFETCH(bool, keptOld);

        MfaRig rig;
        rig.auth.addTotpFactor(rig.userId);
        QCOMPARE(rig.signIn(), QStringLiteral("mfa required"));
        const auto old = rig.client->pendingMfa();
        QString second;
        if (userAnswer.isEmpty()) {
            second =
                outcome(rig.client->signIn("eng@example.com", "wrong-password", MacAuthenticationContext{}));
        } else {
            rig.auth.script("GET", "/auth/v1/user",
                            userAnswer == "other" ? ScriptedAnswer::reply(200, R"({"id":"someone-else"})")
                                                  : ScriptedAnswer::reply(userAnswer.toInt()));
            second = rig.signIn();
        }
        QCOMPARE(second, expected);
        // Either the very same challenge survives, or none does.
        QCOMPARE(rig.client->pendingMfa(), keptOld ? old : std::nullopt);
    }

    void clearPendingMfaForgetsTheChallenge()
    {
        MfaRig rig;
        const QString factor = rig.auth.addTotpFactor(rig.userId);
        QCOMPARE(rig.signIn(), QStringLiteral("mfa required"));
        // After clearing, verification fails exactly as if no challenge had ever existed.
        rig.client->clearPendingMfa();
        QCOMPARE(rig.verify(rig.auth.totpCode(factor)), failure(C::authentication, expiredMessage));
    }
};

QTEST_GUILESS_MAIN(TestTwoFactor)
#include "TestTwoFactor.moc"

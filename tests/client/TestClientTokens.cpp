/*
 * Tests the client's token handling against an auth double: when a saved pair is refreshed, how
 * grant failures map to messages, how a refused refresh flags the stored account, and how
 * commitToken keeps the keychain and the state file in step. Further tests cover the single resend
 * after a 401, sharing one grant among callers, and sign-out. Each test seeds the rig's in-memory
 * vault and store directly and scripts answers where needed. It then checks the outcome string,
 * the state of the vault and store, and the count from rig.grants("refresh_token") that proves a
 * refresh happened or was shared.
 */
#include "doubles/ScriptedAnswer.h"
#include "foundation/api/EligibleSessionsResponse.h"
#include "foundation/api/PrepareUploadRequest.h"
#include "foundation/api/PrepareUploadResponse.h"
#include "foundation/state/EnrolledStudio.h"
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
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A well-formed grant answer whose pair belongs to userId, used to have the auth service hand back
// another user's tokens.
QByteArray bundleJson(const QString &userId)
{
    return json(QJsonObject{{"access_token", "at-other"},
                            {"refresh_token", "rt-other"},
                            {"expires_in", 3600},
                            {"user", QJsonObject{{"id", userId}}}});
}

// A successful prepare-upload answer, scripted only for the 200 replies.
const QByteArray prepared = json(QJsonObject{{"signedUrl", "https://storage.velbrook.test/upload/sign/x"},
                                             {"token", "signed"},
                                             {"bucket", "session-files"},
                                             {"path", "501/Final.wav"},
                                             {"fileName", "Final.wav"},
                                             {"fileSize", 44},
                                             {"maxBytes", 100},
                                             {"heldForPayment", false}});

const QString sessionGoneMessage =
    QStringLiteral("The account could not be signed out securely. Connect to the internet and try again.");

// Two operations started together and awaited together.
QCoro::Task<QPair<AuthTokenBundle, AuthTokenBundle>> both(QCoro::Task<AuthTokenBundle> first,
                                                          QCoro::Task<AuthTokenBundle> second)
{
    // Awaiting first and then second only orders collecting the results; the concurrency test
    // depends on both calls having begun before either finishes.
    const AuthTokenBundle a = co_await std::move(first);
    const AuthTokenBundle b = co_await std::move(second);
    co_return qMakePair(a, b);
}
} // namespace

class TestClientTokens : public QObject {
    Q_OBJECT

private slots:
    // The bounds put the refresh margin at 90 seconds: 91 seconds left keeps the saved pair, while
    // 90 seconds or an expired token triggers exactly one refresh grant.
    void refreshesWithinTheMargin_data()
    {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("91 s") << qint64(91) << false;
        QTest::newRow("90 s") << qint64(90) << true;
        QTest::newRow("expired") << qint64(-30) << true;
    }

    void refreshesWithinTheMargin()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(bool, refreshed);

        test::ClientRig rig;
        const QString id = rig.auth.addUser("eng@example.com", "secret1");
        const AuthTokenBundle saved = rig.issue(id, secondsLeft);
        rig.memoryVault.put(saved, id);

        // Either way the pair handed back must be the one now in the vault and must still be
        // accepted by the auth double.
        const AuthTokenBundle handed = test::runSync(rig.client->validAccessToken(id));
        QCOMPARE(rig.grants("refresh_token"), refreshed ? 1 : 0);
        QCOMPARE(handed == saved, !refreshed);
        QCOMPARE(*rig.memoryVault.token(id), handed);
        QVERIFY(rig.auth.resolveAccessToken(handed.accessToken));
    }

    // Password failures are told apart by the exact "code" value, so "INVALID_CREDENTIALS" in
    // capitals gets the generic message. Refresh failures at 400, 401 or 422 all mean the session
    // expired, 429 always means too many attempts, and 403, 500 and 302 mean the service is
    // unavailable.
    void mapsGrantFailures_data()
    {
        QTest::addColumn<QString>("grant");
        QTest::addColumn<int>("status"); // 0: the double's own answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        const QString credentials =
            failure(C::authentication, "The email or password wasn’t accepted. Try Google or Apple if "
                                       "that’s how you signed up, or choose Forgot password?.");
        const QString generic =
            failure(C::authentication, "Sign-in couldn’t be completed. Try again, or choose "
                                       "Forgot password? to recover your account.");
        const QString attempts =
            failure(C::authentication, "Too many sign-in attempts. Wait a few minutes and try again.");
        const QString unavailable = failure(C::server, "Velbrook sign-in is temporarily unavailable.");
        const QByteArray invalid = R"({"code":"invalid_credentials","msg":"Invalid login credentials"})";

        // Status 0 leaves the route unscripted, so the double refuses the wrong password itself.
        QTest::newRow("password refused by the double") << "password" << 0 << QByteArray() << credentials;
        QTest::newRow("password 401 credentials") << "password" << 401 << invalid << credentials;
        QTest::newRow("password 400 unconfirmed")
            << "password" << 400 << QByteArray(R"({"code":"email_not_confirmed"})")
            << failure(C::authentication,
                       "Confirm your email using the link from Velbrook, then try signing in again.");
        QTest::newRow("password 422 other code")
            << "password" << 422 << QByteArray(R"({"code":"weak"})") << generic;
        QTest::newRow("password 400 code in capitals")
            << "password" << 400 << QByteArray(R"({"code":"INVALID_CREDENTIALS"})") << generic;
        QTest::newRow("password 400 html") << "password" << 400 << QByteArray("<html></html>") << generic;
        QTest::newRow("refresh 401 credentials") << "refresh_token" << 401 << invalid << "session expired";
        QTest::newRow("refresh 400") << "refresh_token" << 400 << QByteArray() << "session expired";
        QTest::newRow("refresh 422") << "refresh_token" << 422 << QByteArray() << "session expired";
        QTest::newRow("password 429") << "password" << 429 << QByteArray() << attempts;
        QTest::newRow("refresh 429") << "refresh_token" << 429 << QByteArray() << attempts;
        QTest::newRow("403") << "password" << 403 << invalid << unavailable;
        QTest::newRow("500") << "refresh_token" << 500 << QByteArray() << unavailable;
        QTest::newRow("302") << "password" << 302 << QByteArray() << unavailable;
        // A 200 without an access token is reported as a network problem, not as a sign-in
        // refusal.
        QTest::newRow("200 without access token")
            << "password" << 200 << QByteArray(R"({"refresh_token":"rt","user":{"id":"u"}})")
            << failure(C::network, "Velbrook could not reach the sign-in service. Check your connection and "
                                   "try again.");
    }

    void mapsGrantFailures()
    {
        QFETCH(QString, grant);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);

        test::ClientRig rig;
        rig.auth.addUser("eng@example.com", "secret1");
        if (status != 0) {
            rig.auth.script("POST", "/auth/v1/token", ScriptedAnswer::reply(status, body));
        }
        const QMap<QString, QString> fields =
            grant == "password" ? QMap<QString, QString>{{"email", "eng@example.com"}, {"password", "wrong!"}}
                                : QMap<QString, QString>{{"refresh_token", "rt-unknown"}};
        QCOMPARE(outcome(rig.client->tokenGrant(rig.auth.url("/auth/v1/token", "grant_type=" + grant),
                                                QString::fromUtf8(rig.auth.apiKey()), fields)),
                 expected);
        // Exactly one request proves that no failure is retried.
        QCOMPARE(rig.auth.requests().size(), 1);
    }

    // The auth double answers the refresh with a pair for "someone-else"; the client must refuse
    // it and keep the saved pair in the vault.
    void refusesAPairOfAnotherUser()
    {
        test::ClientRig rig;
        const QString id = rig.auth.addUser("eng@example.com", "secret1");
        const AuthTokenBundle saved = rig.issue(id, 10);
        rig.memoryVault.put(saved, id);
        rig.auth.script("POST", "/auth/v1/token", ScriptedAnswer::reply(200, bundleJson("someone-else")));

        QCOMPARE(outcome(rig.client->validAccessToken(id)),
                 failure(C::authentication, "The saved account session is invalid."));
        QCOMPARE(*rig.memoryVault.token(id), saved);
    }

    // With a refresh refused as already used, the client flags the account and reports an expired
    // session. The exception is a newer pair already in the vault, which it takes instead; a state
    // file that cannot be written surfaces as its own error.
    void refusedRefresh_data()
    {
        QTest::addColumn<bool>("savedMeanwhile");
        QTest::addColumn<bool>("brokenStateFile");
        QTest::addColumn<QString>("expected");
        QTest::newRow("flags the account") << false << false << "session expired";
        QTest::newRow("takes the pair saved meanwhile") << true << false << "ok";
        QTest::newRow("flag cannot be written") << false << true << "state file unreadable";
    }

    void refusedRefresh()
    {
        QFETCH(bool, savedMeanwhile);
        QFETCH(bool, brokenStateFile);
        QFETCH(QString, expected);

        test::ClientRig rig;
        const QString id = rig.auth.addUser("eng@example.com", "secret1");
        rig.store->upsertAccount(rig.account(id), true);
        const AuthTokenBundle held = rig.issue(id, 10);
        // The other program may have refreshed the account while this one waited.
        const AuthTokenBundle saved = savedMeanwhile ? rig.issue(id) : held;
        rig.memoryVault.put(saved, id);
        if (brokenStateFile) {
            rig.breakStateFile();
        }
        rig.auth.script("POST", "/auth/v1/token",
                        ScriptedAnswer::reply(400, R"({"code":"refresh_token_already_used"})"));

        // The refresh presents held; in the "saved meanwhile" row the vault holds a different,
        // newer pair.
        QCOMPARE(outcome(rig.client->refresh(held, id)), expected);
        if (!brokenStateFile) {
            // The flag is set only when no newer pair turned up; it is not checked when the state
            // file is broken and cannot be read back.
            QCOMPARE(rig.stored(id)->needsReauthentication.value_or(false), !savedMeanwhile);
        }
        // In every row the vault keeps what it held, so a refused refresh never deletes tokens.
        QCOMPARE(*rig.memoryVault.token(id), saved);
    }

    // When the state file cannot be written after the keychain, the keychain goes back to the
    // previous pair or to empty; when the keychain write itself fails, its error is returned.
    void commitPutsTheKeychainBack_data()
    {
        QTest::addColumn<bool>("hadPrevious");
        QTest::addColumn<bool>("keychainFails");
        QTest::addColumn<QString>("expected");
        QTest::newRow("state write fails, previous pair") << true << false << "state file unreadable";
        QTest::newRow("state write fails, no previous pair") << false << false << "state file unreadable";
        QTest::newRow("keychain write fails")
            << true << true << failure(C::storage, "The keychain refused the item.");
    }

    void commitPutsTheKeychainBack()
    {
        QFETCH(bool, hadPrevious);
        QFETCH(bool, keychainFails);
        QFETCH(QString, expected);

        test::ClientRig rig;
        const QString id = rig.auth.addUser("eng@example.com", "secret1");
        const AuthTokenBundle previous = rig.issue(id);
        if (hadPrevious) {
            rig.memoryVault.put(previous, id);
        }
        rig.store->upsertAccount(rig.account(QStringLiteral("other")), true);
        if (keychainFails) {
            rig.memoryVault.failSaves = true;
        } else {
            rig.breakStateFile();
        }

        // A fresh pair is committed, so any pair found afterwards can only be the restored
        // previous one.
        QCOMPARE(outcome(rig.client->commitToken(rig.issue(id), rig.account(id))), expected);
        QCOMPARE(rig.memoryVault.token(id), hadPrevious ? std::optional(previous) : std::nullopt);
    }

    // Committing for id must save its pair and move the active account from "other" to id.
    void commitStoresTheAccountAsActive()
    {
        test::ClientRig rig;
        const QString id = rig.auth.addUser("eng@example.com", "secret1");
        rig.store->upsertAccount(rig.account(QStringLiteral("other")), true);
        const AuthTokenBundle token = rig.issue(id);

        test::runSync(rig.client->commitToken(token, rig.account(id)));
        QCOMPARE(*rig.memoryVault.token(id), token);
        QCOMPARE(rig.store->loadState().activeAccountID, std::optional(id));
    }

    // One 401 earns one refresh and one resend; a second 401 is returned as "unauthorized" without
    // another grant. A refused refresh stops after the first send, and 403, 500 or no answer never
    // trigger a refresh.
    void refreshesAndResendsOnce_data()
    {
        QTest::addColumn<QList<int>>("answers"); // -1: no HTTP answer
        QTest::addColumn<bool>("refreshRefused");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("sends");
        QTest::addColumn<int>("grants");

        QTest::newRow("401 then 200") << QList<int>{401, 200} << false << "ok" << 2 << 1;
        QTest::newRow("401 twice") << QList<int>{401, 401} << false << "unauthorized" << 2 << 1;
        QTest::newRow("401, refresh refused") << QList<int>{401} << true << "session expired" << 1 << 1;
        QTest::newRow("403") << QList<int>{403} << false
                             << failure(C::authorization, "This account cannot access that session.") << 1
                             << 0;
        QTest::newRow("500") << QList<int>{500} << false
                             << failure(C::server, "Velbrook is temporarily unavailable.") << 1 << 0;
        QTest::newRow("no answer") << QList<int>{-1} << false
                                   << failure(C::network, "Velbrook could not connect. Check your internet "
                                                          "connection and try again.")
                                   << 1 << 0;
    }

    void refreshesAndResendsOnce()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, refreshRefused);
        QFETCH(QString, expected);
        QFETCH(int, sends);
        QFETCH(int, grants);

        ClientTimeouts timeouts;
        // Short only where the double never answers: an answer can be slow on a busy machine.
        if (answers.contains(-1)) {
            timeouts.service = std::chrono::milliseconds(300);
        }
        test::ClientRig rig(nullptr, timeouts);
        const QString id = rig.auth.addUser("eng@example.com", "secret1");
        rig.store->upsertAccount(rig.account(id), true);
        rig.memoryVault.put(rig.issue(id), id);
        const QString route = QStringLiteral("/api/engineer/session-files/prepare-upload");
        // Statuses are scripted in order for the same route, so the resend consumes the second
        // one; only a 200 carries the prepared record.
        for (int status : answers) {
            rig.service.script("POST", route,
                               status < 0
                                   ? ScriptedAnswer::silent()
                                   : ScriptedAnswer::reply(status, status == 200 ? prepared : QByteArray()));
        }
        if (refreshRefused) {
            rig.auth.revokeRefreshTokens();
        }

        // A file name with a slash and curly quotes checks that the resent body matches the first
        // byte for byte.
        const PrepareUploadRequest body{501, QStringLiteral("Final/Mix “A”.wav"), 44};
        QCOMPARE(
            outcome(rig.client->authorizedJSONRequest<PrepareUploadResponse>(id, route, "POST", {}, body)),
            expected);
        const auto sent = rig.service.requests("POST", route);
        QCOMPARE(sent.size(), sends);
        QCOMPARE(rig.grants("refresh_token"), grants);
        // Only a refused refresh marks the account as needing a new sign-in.
        QCOMPARE(rig.stored(id)->needsReauthentication.value_or(false), refreshRefused);
        // On a resend the body is unchanged but the bearer token is new and equals the refreshed
        // access token now in the vault.
        if (sends == 2) {
            QCOMPARE(sent[1].body, sent[0].body);
            QVERIFY(sent[1].header("Authorization") != sent[0].header("Authorization"));
            QCOMPARE(*sent[1].header("Authorization"),
                     "Bearer " + rig.memoryVault.token(id)->accessToken.toUtf8());
        }
    }

    // With no vault item, or one that does not decode, the client reports an expired session and
    // flags the account before any request reaches either double.
    void withoutATokenNothingIsSent_data()
    {
        QTest::addColumn<QByteArray>("item"); // empty: no item at all
        QTest::newRow("no item") << QByteArray();
        QTest::newRow("item that does not decode") << QByteArray("{\"access_token\":");
    }

    void withoutATokenNothingIsSent()
    {
        QFETCH(QByteArray, item);

        test::ClientRig rig;
        const QString id = rig.auth.addUser("eng@example.com", "secret1");
        rig.store->upsertAccount(rig.account(id), true);
        if (!item.isEmpty()) {
            rig.memoryVault.items.insert(id, item);
        }
        QCOMPARE(outcome(rig.client->authorizedRequest<EligibleSessionsResponse>(id, "/api/mac/sessions",
                                                                                 "GET", {})),
                 "session expired");
        QVERIFY(rig.service.requests().isEmpty());
        QVERIFY(rig.auth.requests().isEmpty());
        QCOMPARE(rig.stored(id)->needsReauthentication, std::optional(true));
    }

    // Both callers start with 30 seconds left, inside the 90-second margin, so both need a
    // refresh, yet only one grant is made and both get the same pair.
    void concurrentRefreshesShareOneGrant()
    {
        test::ClientRig rig;
        const QString id = rig.auth.addUser("eng@example.com", "secret1");
        const AuthTokenBundle stale = rig.issue(id, 30);
        rig.memoryVault.put(stale, id);

        const auto [first, second] =
            test::runSync(both(rig.client->validAccessToken(id), rig.client->validAccessToken(id)));
        QCOMPARE(rig.grants("refresh_token"), 1);
        QCOMPARE(first, second);
        QCOMPARE(*rig.memoryVault.token(id), first);

        // A late caller still holding the spent refresh token gets the same pair, not a
        // second grant that would present a used token.
        QCOMPARE(test::runSync(rig.client->refresh(stale, id)), first);
        QCOMPARE(rig.grants("refresh_token"), 1);
        QVERIFY(rig.auth.resolveAccessToken(first.accessToken));
    }

    // A logout that fails, or a Studio owner who is locked, keeps the account and its vault item;
    // every other row ends removed. Rows with an expired token, or whose refresh is refused, skip
    // the logout request when the session has already ended.
    void signsOut_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("logouts");
        QTest::addColumn<bool>("removed");

        const QString gone = failure(C::network, sessionGoneMessage);
        QTest::newRow("fresh token") << "fresh"
                                     << "ok" << 1 << true;
        QTest::newRow("one second left") << "1s"
                                         << "ok" << 1 << true;
        QTest::newRow("expired token is refreshed first") << "expired"
                                                          << "ok" << 1 << true;
        QTest::newRow("refresh refused: session already ended") << "refused"
                                                                << "ok" << 0 << true;
        QTest::newRow("no token") << "none"
                                  << "ok" << 0 << true;
        QTest::newRow("token that does not decode") << "damaged"
                                                    << "ok" << 0 << true;
        QTest::newRow("logout answered 401") << "401" << gone << 1 << false;
        QTest::newRow("logout without an answer") << "transport" << gone << 1 << false;
        QTest::newRow("locked owner of the enrolled Studio")
            << "locked owner"
            << failure(C::authorization, "Unlock the Studio owner before removing this account.") << 0
            << false;
    }

    void signsOut()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        QFETCH(int, logouts);
        QFETCH(bool, removed);

        ClientTimeouts timeouts;
        // Short only where the double never answers: an answer can be slow on a busy machine.
        if (setup == "transport") {
            // Only the auth service timeout is shortened, because the silent answer is scripted on
            // the logout route.
            timeouts.authService = std::chrono::milliseconds(300);
        }
        test::ClientRig rig(nullptr, timeouts);
        const QString id = rig.auth.addUser("owner@example.com", "secret1");
        StoredAccount account = rig.account(id);
        account.ownedStudios = {OwnedStudio{7, QStringLiteral("North Room")}};
        rig.store->upsertAccount(account, true);
        // The account is enrolled as owner of its Studio and the clock is moved on; this row
        // expects signOut to refuse with no logout request and nothing removed.
        if (setup == "locked owner") {
            rig.store->enrollStudio(EnrolledStudio{account.ownedStudios.first(), id, {}, rig.clock.now()});
            rig.clock.advance(400);
        }
        // The "1s" row has 1 second left, inside the 90-second refresh margin, yet the grant count
        // below expects no refresh; only the -5 second tokens are refreshed before logout.
        const qint64 lifetime = setup == "1s" ? 1 : setup == "expired" || setup == "refused" ? -5 : 3600;
        const AuthTokenBundle token = rig.issue(id, lifetime);
        if (setup == "damaged") {
            rig.memoryVault.items.insert(id, "not a token");
        } else if (setup != "none") {
            rig.memoryVault.put(token, id);
        }
        if (setup == "refused") {
            rig.auth.revokeRefreshTokens();
        } else if (setup == "401") {
            rig.auth.script("POST", "/auth/v1/logout", ScriptedAnswer::reply(401));
        } else if (setup == "transport") {
            rig.auth.script("POST", "/auth/v1/logout", ScriptedAnswer::silent());
        }

        QCOMPARE(outcome(rig.client->signOut(id)), expected);
        QCOMPARE(rig.auth.requests("POST", "/auth/v1/logout").size(), logouts);
        QCOMPARE(rig.grants("refresh_token"), setup == "expired" || setup == "refused" ? 1 : 0);
        QCOMPARE(!rig.stored(id).has_value(), removed);
        // The vault item goes with the account; in the "none" row there was never an item to
        // remove.
        QCOMPARE(!rig.memoryVault.items.contains(id), removed || setup == "none");
        // mid(7) skips "Bearer " in the logout's Authorization header, leaving the access token,
        // which must no longer resolve once the logout succeeded.
        if (removed && logouts == 1) {
            QVERIFY(!rig.auth.resolveAccessToken(
                rig.auth.requests("POST", "/auth/v1/logout").first().header("Authorization")->mid(7)));
        }
    }
};

QTEST_GUILESS_MAIN(TestClientTokens)
#include "TestClientTokens.moc"

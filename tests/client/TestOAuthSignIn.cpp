/*
 * Qt Test cases for OAuth sign-in through the client against the service and auth doubles in
 * ClientRig. The client first calls beginOAuth, which posts an intent to the service, gets a state
 * back and builds the authorize address with a PKCE challenge. The browse helper then acts as the
 * browser, following redirects until it reaches the app's velbrook-mac: address. That address, the
 * same flow and a context go to completeOAuth. The tests check what ends up in the store and
 * vault, which requests the doubles saw, and how failures are reported as outcome strings.
 */
#include "client/PKCE.h"
#include "doubles/PlainHttp.h"
#include "doubles/ScriptedAnswer.h"
#include "support/ClientRig.h"
#include "support/Outcome.h"

#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>

using namespace velbrook;
using namespace velbrook::doubles;
using test::failure;
using test::outcome;
using C = VelbrookError::Case;

namespace {
// The browser's part: the authorize page sends it to the service's callback page, which
// sends it to the app. Returns the app address as the browser would hand it over.
QString browse(QNetworkAccessManager &network, const QUrl &authorize)
{
    QUrl next = authorize;
    // At most two hops are followed: the authorize page redirects to the callback page, and that
    // page redirects to the app. If either hop is not a 302, or the second hop still does not
    // reach the app scheme, the result is an empty string.
    for (int hop = 0; hop < 2; ++hop) {
        const PlainReply reply = plainRequest(network, "GET", next);
        if (reply.status != 302) {
            return {};
        }
        // A missing Location header gives an empty string. It fails the scheme test and becomes an
        // empty QUrl, which the next hop requests.
        const QString location = QString::fromUtf8(reply.header("Location").value_or(QByteArray()));
        if (location.startsWith(QStringLiteral("velbrook-mac:"))) {
            return location;
        }
        next = QUrl(location);
    }
    return {};
}

// A rig whose seeded engineer may use both providers, and whose email the auth double approves on
// its own, so browse finishes without any login page.
struct OAuthRig : test::ClientRig {
    QString userId;

    OAuthRig()
    {
        // The password is never used, because every sign-in in these tests goes through OAuth.
        userId = world.seedEngineer(QStringLiteral("eng@example.com"), QStringLiteral("unused"));
        auth.allowProvider(userId, QStringLiteral("google"));
        auth.allowProvider(userId, QStringLiteral("apple"));
        auth.setAutoApprove(QStringLiteral("eng@example.com"));
    }
};
} // namespace

class TestOAuthSignIn : public QObject {
    Q_OBJECT

private slots:
    void buildsTheAuthorizeAddress_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("lastName");
        QTest::addColumn<QString>("lastValue");
        // Both providers share the same first five query items; only the sixth item, and its
        // value, depends on the provider.
        QTest::newRow("Google") << int(OAuthProvider::google) << "prompt"
                                << "select_account";
        QTest::newRow("Apple") << int(OAuthProvider::apple) << "scopes"
                               << "name email";
    }

    void buildsTheAuthorizeAddress()
    {
        QFETCH(int, provider);
        QFETCH(QString, lastName);
        QFETCH(QString, lastValue);

        test::ClientRig rig;
        // The state holds characters with a meaning in a query (+, &, =, space, /, ?, %). It must
        // survive being nested as auth_state inside redirect_to, which is itself a query value.
        const QString state = QStringLiteral("st+1&x=2 /?%");
        rig.service.script("POST", "/api/auth/intent",
                           ScriptedAnswer::reply(200, QJsonDocument(QJsonObject{{"state", state}}).toJson()));
        const MacOAuthFlow flow =
            test::runSync(rig.client->beginOAuth(OAuthProvider(provider), MacOAuthRole::studioOwner));

        QCOMPARE(flow.state, state);
        QCOMPARE(flow.role, MacOAuthRole::studioOwner);
        // 43 characters is the default verifier length, the same length makeCodeVerifier(32) gives
        // in TestOAuthValues.
        QCOMPARE(flow.codeVerifier.size(), 43);
        const QUrl authorize = flow.authorizationURL;
        QCOMPARE(authorize.adjusted(QUrl::RemoveQuery), rig.auth.url("/auth/v1/authorize"));
        // Items are fully decoded so that values compare as the client meant them. The list is
        // ordered, so the names check below also fixes their order.
        const auto items = QUrlQuery(authorize).queryItems(QUrl::FullyDecoded);
        QStringList names;
        for (const auto &item : items) {
            names.append(item.first);
        }
        QCOMPARE(names, (QStringList{"provider", "redirect_to", "code_challenge", "code_challenge_method",
                                     "skip_http_redirect", lastName}));
        QCOMPARE(items[0].second, rawValue(OAuthProvider(provider)));
        QCOMPARE(items[2].second, codeChallenge(flow.codeVerifier));
        QCOMPARE(items[3].second, QStringLiteral("s256"));
        QCOMPARE(items[4].second, QStringLiteral("true"));
        QCOMPARE(items[5].second, lastValue);

        // StrictMode makes the decoded redirect_to fail the comparisons if it is not a well-formed
        // URL.
        const QUrl back(items[1].second, QUrl::StrictMode);
        QCOMPARE(back.adjusted(QUrl::RemoveQuery), rig.service.url("/api/auth/native-callback"));
        const auto backItems = QUrlQuery(back).queryItems(QUrl::FullyDecoded);
        // After one more decode the state comes back unchanged. The list comparison also requires
        // auth_state to come before mac_oauth, with nothing else present.
        QCOMPARE(backItems, (QList<QPair<QString, QString>>{{"auth_state", state}, {"mac_oauth", "1"}}));

        const auto intents = rig.service.requests("POST", "/api/auth/intent");
        QCOMPARE(intents.size(), 1);
        // The body is compared byte for byte, so key order and compact JSON are part of the
        // contract. MacOAuthRole::studioOwner goes out as "studio_owner".
        QCOMPARE(intents[0].body,
                 "{\"kind\":\"oauth\",\"mode\":\"native\",\"nativeTarget\":\"mac\",\"provider\":\"" +
                     rawValue(OAuthProvider(provider)).toUtf8() + "\",\"role\":\"studio_owner\"}");
        // The intent is posted before any sign-in, so it carries no Authorization header.
        QVERIFY(!intents[0].hasHeader("Authorization"));
    }

    void offersOnlyTheConfiguredProviders_data()
    {
        // An empty optional means the service reports no provider list at all.
        QTest::addColumn<std::optional<QStringList>>("configured");
        QTest::addColumn<bool>("appleAllowed");
        // An absent list allows every provider, while an empty list allows none.
        QTest::newRow("list absent") << std::optional<QStringList>() << true;
        QTest::newRow("only Google") << std::optional(QStringList{"google"}) << false;
        QTest::newRow("empty list") << std::optional(QStringList{}) << false;
    }

    void offersOnlyTheConfiguredProviders()
    {
        QFETCH(std::optional<QStringList>, configured);
        QFETCH(bool, appleAllowed);

        test::ClientRig rig;
        rig.service.setOAuthProviders(configured);
        const QString result = outcome(rig.client->beginOAuth(OAuthProvider::apple, MacOAuthRole::engineer));
        QCOMPARE(result, appleAllowed
                             ? QStringLiteral("ok")
                             : failure(C::configuration, "Sign in with Apple is temporarily unavailable."));
        // A refused provider is caught before the intent is posted: no request is made.
        QCOMPARE(rig.service.requests("POST", "/api/auth/intent").size(), appleAllowed ? 1 : 0);
    }

    void completesThroughTheBrowser_data()
    {
        QTest::addColumn<int>("provider");
        QTest::newRow("Google") << int(OAuthProvider::google);
        QTest::newRow("Apple") << int(OAuthProvider::apple);
    }

    void completesThroughTheBrowser()
    {
        QFETCH(int, provider);
        const bool apple = OAuthProvider(provider) == OAuthProvider::apple;

        OAuthRig rig;
        const MacOAuthFlow flow =
            test::runSync(rig.client->beginOAuth(OAuthProvider(provider), MacOAuthRole::engineer));
        // Each hop really goes through rig.network to the doubles, so the code and state in the
        // callback are the ones the auth double issued.
        const QString callback = browse(rig.network, flow.authorizationURL);
        QVERIFY(callback.startsWith("velbrook-mac://oauth/callback?"));
        MacAuthenticationContext context;
        context.requiresEngineerProfile = true;

        const StoredAccount account = test::runSync(rig.client->completeOAuth(callback, flow, context));
        QCOMPARE(account.id, rig.userId);
        QCOMPARE(account.signInMethod,
                 std::optional(apple ? AccountSignInMethod::apple : AccountSignInMethod::google));
        // The token bundle is stored in the vault under the user id returned by the auth double.
        QCOMPARE(rig.memoryVault.token(rig.userId)->user.id, rig.userId);
        const auto sessions = rig.service.requests("POST", "/api/mac/oauth/session");
        QCOMPARE(sessions.size(), 1);
        QVERIFY(!sessions[0].hasHeader("Authorization"));
        const QJsonObject sent = QJsonDocument::fromJson(sessions[0].body).object();
        QCOMPARE(sent.value("auth_state").toString(), flow.state);
        // The backend sends a provider refresh token for both; only Apple's is passed on.
        QCOMPARE(sent.contains("provider_refresh_token"), apple);
        // The account is built without asking the service for GET /api/mac/account.
        QCOMPARE(rig.service.requests("GET", "/api/mac/account").size(), 0);
    }

    void unlockRefusesAnotherUserBeforeTheSecondFactor()
    {
        OAuthRig rig;
        rig.auth.addTotpFactor(rig.userId);
        const MacOAuthFlow flow =
            test::runSync(rig.client->beginOAuth(OAuthProvider::google, MacOAuthRole::engineer));
        const QString callback = browse(rig.network, flow.authorizationURL);

        // The last argument names the account expected to be unlocked. The callback belongs to a
        // different user, so the call fails even though that user has a second factor.
        QCOMPARE(outcome(rig.client->completeOAuth(callback, flow, MacAuthenticationContext{},
                                                   QStringLiteral("stored-account"))),
                 failure(C::authentication, "That Google account belongs to a different Velbrook user."));
        // One pkce grant shows that the code was exchanged. There is still no user lookup and
        // nothing stored, so the mismatch is found before the second factor and before anything is
        // saved.
        QCOMPARE(rig.grants("pkce"), 1);
        QVERIFY(rig.auth.requests("GET", "/auth/v1/user").isEmpty());
        QVERIFY(rig.store->loadState().accounts.isEmpty());
    }

    void secondFactorInterruptsAWebSignIn()
    {
        OAuthRig rig;
        // The returned factor id is what rig.auth.totpCode needs to produce a valid code later.
        const QString factor = rig.auth.addTotpFactor(rig.userId);
        const MacOAuthFlow flow =
            test::runSync(rig.client->beginOAuth(OAuthProvider::apple, MacOAuthRole::engineer));
        const QString callback = browse(rig.network, flow.authorizationURL);

        QCOMPARE(outcome(rig.client->completeOAuth(callback, flow, MacAuthenticationContext{})),
                 QStringLiteral("mfa required"));
        // The pending MFA keeps the OAuth state, so verifyMfa can still post the OAuth session
        // after the code is accepted.
        QCOMPARE(rig.client->pendingMfa()->context.oauthState, std::optional(flow.state));
        const StoredAccount account = test::runSync(rig.client->verifyMfa(rig.auth.totpCode(factor)));
        QCOMPARE(account.signInMethod, std::optional(AccountSignInMethod::apple));
        // The session is posted once in total, after verification, and not again when MFA
        // interrupts.
        QCOMPARE(rig.service.requests("POST", "/api/mac/oauth/session").size(), 1);
    }

    void mapsExchangeFailures_data()
    {
        QTest::addColumn<int>("status"); // 0: no answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused") << 400 << QByteArray(R"({"code":"flow_state_expired"})")
                                 << failure(
                                        C::authentication,
                                        "Secure sign-in expired or could not be verified. Please try again.");
        // A redirect from the token endpoint is not followed; it fails the same way as a refusal.
        QTest::newRow("redirect")
            << 302 << QByteArray()
            << failure(C::authentication,
                       "Secure sign-in expired or could not be verified. Please try again.");
        // access_token is a number rather than a string, so decoding fails and the case is server,
        // not authentication.
        QTest::newRow("undecodable") << 200 << QByteArray(R"({"access_token":1})")
                                     << failure(C::server,
                                                "The sign-in service returned an unexpected response.");
        // ScriptedAnswer::silent() never answers, so the codeExchange timeout ends the call and it
        // is reported as a network failure.
        QTest::newRow("no answer") << 0 << QByteArray()
                                   << failure(C::network,
                                              "Velbrook could not verify secure sign-in. Check your "
                                              "connection and try again.");
    }

    void mapsExchangeFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);

        ClientTimeouts timeouts;
        // Short only where the double never answers: an answer can be slow on a busy machine.
        if (!status) {
            timeouts.codeExchange = std::chrono::milliseconds(300);
        }
        test::ClientRig rig(nullptr, timeouts);
        rig.auth.script("POST", "/auth/v1/token",
                        status ? ScriptedAnswer::reply(status, body) : ScriptedAnswer::silent());
        // The configuration is loaded first because exchangeOAuthCode takes it as an argument.
        const MacConfiguration configuration = test::runSync(rig.client->loadConfiguration());
        // Only the verifier is set; provider, state and role keep their defaults because the
        // exchange does not check them.
        MacOAuthFlow flow;
        flow.codeVerifier = makeCodeVerifier();
        QCOMPARE(outcome(rig.client->exchangeOAuthCode("code-1", flow, configuration)), expected);
        const auto sent = rig.auth.requests("POST", "/auth/v1/token");
        // Exactly one request for every row, so no failure leads to a retry.
        QCOMPARE(sent.size(), 1);
        // The grant type travels in the query string, and the body carries only the code and the
        // verifier.
        QCOMPARE(sent[0].query, QStringLiteral("grant_type=pkce"));
        QCOMPARE(sent[0].body,
                 "{\"auth_code\":\"code-1\",\"code_verifier\":\"" + flow.codeVerifier.toUtf8() + "\"}");
    }
};

QTEST_GUILESS_MAIN(TestOAuthSignIn)
#include "TestOAuthSignIn.moc"

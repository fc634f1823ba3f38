/*
 * Tests the fake Auth API over real HTTP: TOTP codes, the password and refresh-token grants, a
 * table of refused grant requests, access-token expiry on a manual clock, the PKCE flow through
 * the authorize page, refused authorize query forms, MFA challenge and verify, and logout. The
 * helpers build the exact headers, query and body the double accepts. Each refusal test then
 * changes one thing from that form and reads the status and the JSON error code.
 */
#include "doubles/FakeAuthService.h"
#include "doubles/PlainHttp.h"
#include "support/ManualClock.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

using namespace velbrook;
using namespace velbrook::doubles;

using Headers = QList<QPair<QByteArray, QByteArray>>;

namespace {
// The PKCE code verifier shared by the tests; its challenge is derived with challengeFor().
const QString verifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");

// Derives the S256 challenge: SHA-256 of the verifier's UTF-8 bytes, base64url-encoded without '='
// padding, so the 32-byte hash becomes 43 characters.
QString challengeFor(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// An empty or non-JSON body gives an empty object, so value("code") reads as an empty string,
// which the "no apikey" row expects.
QJsonObject json(const PlainReply &reply)
{
    return QJsonDocument::fromJson(reply.body).object();
}

QByteArray jsonBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

class TestAuthDouble : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_network;

    // These are the three headers the token endpoint requires on every grant. refusesGrants starts
    // from the same set and drops or adds one header per row.
    Headers grantHeaders(const FakeAuthService &auth) const
    {
        return {
            {"Content-Type", "application/json"}, {"Accept", "application/json"}, {"apikey", auth.apiKey()}};
    }
    // The grant type travels in the query as grant_type=<type>; the credentials travel as a
    // compact JSON body.
    PlainReply grant(FakeAuthService &auth, const QString &type, const QJsonObject &body)
    {
        return plainRequest(m_network, "POST", auth.url("/auth/v1/token", "grant_type=" + type),
                            grantHeaders(auth), jsonBytes(body));
    }
    // Calls an endpoint under /auth/v1/ with the session's bearer token. Content-Type is sent even
    // on a GET, because the double accepts it there.
    PlainReply authCall(FakeAuthService &auth, const QByteArray &method, const QString &endpoint,
                        const QString &accessToken, const QByteArray &body = {})
    {
        const Headers headers{{"apikey", auth.apiKey()},
                              {"Authorization", "Bearer " + accessToken.toUtf8()},
                              {"Content-Type", "application/json"}};
        return plainRequest(m_network, method, auth.url("/auth/v1/" + endpoint), headers, body);
    }
    // Builds the authorize URL in the form each provider uses: apple adds scopes, any other
    // provider adds prompt=select_account. The auth_state=st-1 in redirect_to must come back in
    // the redirect, and authorizeRefusesAnotherRequestForm edits the encoded text of this query.
    QUrl authorizeUrl(const FakeAuthService &auth, const QString &provider, const QString &challenge) const
    {
        QUrlQuery query;
        query.addQueryItem("provider", provider);
        query.addQueryItem("redirect_to",
                           "http://127.0.0.1:9/api/auth/native-callback?auth_state=st-1&mac_oauth=1");
        query.addQueryItem("code_challenge", challenge);
        query.addQueryItem("code_challenge_method", "s256");
        query.addQueryItem("skip_http_redirect", "true");
        if (provider == "apple") {
            query.addQueryItem("scopes", "name email");
        } else {
            query.addQueryItem("prompt", "select_account");
        }
        QUrl result = auth.url("/auth/v1/authorize");
        result.setQuery(query);
        return result;
    }

private slots:
    // The code depends only on the clock, so no server is started. The codes at two instants on
    // the manual clock, and the factor's base32 secret, must equal fixed expected values.
    void totpCodesFollowTheStandardVectors()
    {
        test::ManualClock clock(QDateTime::fromSecsSinceEpoch(59, Qt::UTC));
        FakeAuthService auth;
        auth.setClock(clock);
        const QString factor = auth.addTotpFactor(auth.addUser("a@example.com", "pw"));
        QCOMPARE(auth.totpCode(factor), QStringLiteral("287082"));
        clock.set(QDateTime::fromSecsSinceEpoch(1111111109, Qt::UTC));
        QCOMPARE(auth.totpCode(factor), QStringLiteral("081804"));
        QCOMPARE(auth.totpSecretBase32(factor), QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"));
    }

    // Refresh tokens rotate and are single-use: reusing an old one is refused and revokes the
    // whole session.
    void passwordGrantAndSingleUseRefresh()
    {
        test::ManualClock clock;
        FakeAuthService auth;
        auth.setClock(clock);
        QVERIFY(auth.start());
        const QString id = auth.addUser("eng@example.com", "right");

        const PlainReply signedIn =
            grant(auth, "password", {{"email", "eng@example.com"}, {"password", "right"}});
        QCOMPARE(signedIn.status, 200);
        const QJsonObject first = json(signedIn);
        QCOMPARE(first.value("user").toObject().value("id").toString(), id);
        QCOMPARE(first.value("user").toObject().value("email").toString(), QStringLiteral("eng@example.com"));
        // With a ManualClock, "now" does not move between issue and check, so the issue time plus
        // the 3600-second default lifetime is an exact match.
        QCOMPARE(first.value("expires_at").toInteger(), clock.now().toSecsSinceEpoch() + 3600);
        QCOMPARE(first.value("expires_in").toInteger(), 3600);
        const QString firstRefresh = first.value("refresh_token").toString();

        const PlainReply refreshed = grant(auth, "refresh_token", {{"refresh_token", firstRefresh}});
        QCOMPARE(refreshed.status, 200);
        const QString secondRefresh = json(refreshed).value("refresh_token").toString();
        QVERIFY(secondRefresh != firstRefresh);
        const QString secondAccess = json(refreshed).value("access_token").toString();
        // The access token issued by the rotation works at once.
        QCOMPARE(authCall(auth, "GET", "user", secondAccess).status, 200);

        const PlainReply reused = grant(auth, "refresh_token", {{"refresh_token", firstRefresh}});
        QCOMPARE(reused.status, 400);
        QCOMPARE(json(reused).value("code").toString(), QStringLiteral("refresh_token_already_used"));
        // The reuse ends the session: its newer tokens die with it.
        QCOMPARE(grant(auth, "refresh_token", {{"refresh_token", secondRefresh}}).status, 400);
        QCOMPARE(authCall(auth, "GET", "user", secondAccess).status, 401);
        // A refresh token the double never issued is also a 400.
        QCOMPARE(grant(auth, "refresh_token", {{"refresh_token", "rt-unknown"}}).status, 400);
    }

    // Each row changes one thing from a good request (query, headers or body) and gives the
    // expected status and JSON error code.
    void refusesGrants_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const Headers good{
            {"Content-Type", "application/json"}, {"Accept", "application/json"}, {"apikey", "k"}};
        const QByteArray right = R"({"email":"eng@example.com","password":"right"})";
        QTest::newRow("wrong password") << "grant_type=password" << good
                                        << QByteArray(R"({"email":"eng@example.com","password":"wrong"})")
                                        << 400 << "invalid_credentials";
        // Addresses match exactly and are not lower-cased, so a capital letter fails just like a
        // wrong password.
        QTest::newRow("e-mail not lower-cased")
            << "grant_type=password" << good
            << QByteArray(R"({"email":"Eng@example.com","password":"right"})") << 400
            << "invalid_credentials";
        // refusesGrants adds this user with the confirmation argument false.
        QTest::newRow("not confirmed") << "grant_type=password" << good
                                       << QByteArray(R"({"email":"new@example.com","password":"right"})")
                                       << 400 << "email_not_confirmed";
        QTest::newRow("extra key") << "grant_type=password" << good
                                   << QByteArray(R"({"email":"eng@example.com","password":"right","x":1})")
                                   << 400 << "validation_failed";
        QTest::newRow("extra query item")
            << "grant_type=password&x=1" << good << right << 400 << "validation_failed";
        QTest::newRow("unknown grant") << "grant_type=magic" << good << right << 400 << "validation_failed";
        // mid(0, 2) keeps Content-Type and Accept and drops apikey. That 401 carries no JSON code,
        // so the expected code is empty.
        QTest::newRow("no apikey") << "grant_type=password" << Headers(good.mid(0, 2)) << right << 401 << "";
        // This row keeps Content-Type and apikey but drops Accept.
        QTest::newRow("no accept") << "grant_type=password" << Headers{good[0], good[2]} << right << 400
                                   << "bad_json";
        QTest::newRow("token sent") << "grant_type=password"
                                    << (good + Headers{{"Authorization", "Bearer x"}}) << right << 400
                                    << "unexpected_authorization";
    }
    void refusesGrants()
    {
        QFETCH(QString, query);
        QFETCH(Headers, headers);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        FakeAuthService auth;
        // The rows send apikey "k", so the double's key is set to match before it starts.
        auth.setApiKey("k");
        QVERIFY(auth.start());
        auth.addUser("eng@example.com", "right");
        auth.addUser("new@example.com", "right", false);
        const PlainReply reply =
            plainRequest(m_network, "POST", auth.url("/auth/v1/token", query), headers, body);
        QCOMPARE(reply.status, status);
        QCOMPARE(json(reply).value("code").toString(), code);
    }

    // With a 120-second lifetime, the token still resolves 119 s after issue and is refused at 120
    // s. The refresh token outlives it and still buys a new pair.
    void accessTokensExpireOnTheClock()
    {
        test::ManualClock clock;
        FakeAuthService auth;
        auth.setClock(clock);
        auth.setAccessTokenLifetimeSeconds(120);
        QVERIFY(auth.start());
        const auto tokens = auth.issueTokens(auth.addUser("eng@example.com", "pw"));
        QCOMPARE(authCall(auth, "GET", "user", tokens.accessToken).status, 200);
        clock.advance(119);
        QVERIFY(auth.resolveAccessToken(tokens.accessToken));
        clock.advance(1);
        QCOMPARE(authCall(auth, "GET", "user", tokens.accessToken).status, 401);
        QCOMPARE(grant(auth, "refresh_token", {{"refresh_token", tokens.refreshToken}}).status, 200);
    }

    void pkceCodeFromTheAuthorizePage()
    {
        FakeAuthService auth;
        QVERIFY(auth.start());
        auth.setAllowedRedirectPrefix("http://127.0.0.1:9/api/auth/native-callback");
        const QString id = auth.addUser("artist@example.com", "pw");
        auth.allowProvider(id, "apple");
        const QUrl authorize = authorizeUrl(auth, "apple", challengeFor(verifier));

        const PlainReply page = plainRequest(m_network, "GET", authorize);
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("<form"));

        // The page's form, submitted the way a browser does.
        QUrlQuery form(authorize);
        form.addQueryItem("email", "artist@example.com");
        form.addQueryItem("decision", "allow");
        QByteArray formBody = form.toString(QUrl::FullyEncoded).toUtf8();
        // FullyEncoded writes spaces as %20, while a browser's form encoding uses '+', as in
        // apple's "name email" scopes.
        formBody.replace("%20", "+");
        const PlainReply submitted =
            plainRequest(m_network, "POST", auth.url("/auth/v1/authorize"),
                         {{"Content-Type", "application/x-www-form-urlencoded"}}, formBody);
        QCOMPARE(submitted.status, 302);
        // value_or("") turns a missing Location header into an empty URL, which fails the path
        // comparison instead of crashing.
        const QUrl back(QString::fromUtf8(submitted.header("Location").value_or("")));
        QCOMPARE(back.path(), QStringLiteral("/api/auth/native-callback"));
        const QUrlQuery backQuery(back);
        QCOMPARE(backQuery.queryItemValue("auth_state"), QStringLiteral("st-1"));
        const QString code = backQuery.queryItemValue("code");
        QVERIFY(!code.isEmpty());

        const PlainReply exchanged = grant(auth, "pkce", {{"auth_code", code}, {"code_verifier", verifier}});
        QCOMPARE(exchanged.status, 200);
        QCOMPARE(json(exchanged).value("user").toObject().value("id").toString(), id);
        QVERIFY(json(exchanged).value("provider_refresh_token").isString());
        // An auth code can be exchanged only once; a second exchange finds it gone and gets 404.
        QCOMPARE(grant(auth, "pkce", {{"auth_code", code}, {"code_verifier", verifier}}).status, 404);

        // With auto-approve for this e-mail, the authorize GET redirects at once without showing
        // the form.
        auth.setAutoApprove(QStringLiteral("artist@example.com"));
        const PlainReply direct = plainRequest(m_network, "GET", authorize);
        QCOMPARE(direct.status, 302);
        const QString second =
            QUrlQuery(QUrl(QString::fromUtf8(*direct.header("Location")))).queryItemValue("code");
        // Changing the first character gives a verifier whose hash no longer matches the
        // challenge, so the exchange gets 400. That failed attempt also uses up the code, so the
        // right verifier afterwards gets 404.
        const QString wrongVerifier = QString(verifier).replace(0, 1, "e");
        QCOMPARE(grant(auth, "pkce", {{"auth_code", second}, {"code_verifier", wrongVerifier}}).status, 400);
        QCOMPARE(grant(auth, "pkce", {{"auth_code", second}, {"code_verifier", verifier}}).status, 404);

        // Google is not linked to this account: the page asks instead of redirecting.
        QCOMPARE(plainRequest(m_network, "GET", authorizeUrl(auth, "google", challengeFor(verifier))).status,
                 200);

        // The same form is resubmitted with decision=deny and no Content-Type header. The redirect
        // then carries error=access_denied instead of a code.
        form.removeAllQueryItems("decision");
        form.addQueryItem("decision", "deny");
        const PlainReply denied = plainRequest(m_network, "POST", auth.url("/auth/v1/authorize"), {},
                                               form.toString(QUrl::FullyEncoded).toUtf8());
        QCOMPARE(QUrlQuery(QUrl(QString::fromUtf8(*denied.header("Location")))).queryItemValue("error"),
                 QStringLiteral("access_denied"));
    }

    // Each row replaces a piece of the good query's encoded text with a variant the double must
    // refuse with 400.
    void authorizeRefusesAnotherRequestForm_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("upper-case method") << "code_challenge_method=s256"
                                           << "code_challenge_method=S256";
        // The leading '&' makes the replacement remove the whole item, not just its value.
        QTest::newRow("no skip") << "&skip_http_redirect=true"
                                 << "";
        // Only the scheme and host change, so the redirect falls outside the allowed prefix set in
        // the test.
        QTest::newRow("foreign redirect") << "redirect_to=http://127.0.0.1:9"
                                          << "redirect_to=http://evil";
        // The apple-only scopes item is swapped for the prompt item other providers use; the space
        // in the scopes shows as %20 because the query is matched in encoded form.
        QTest::newRow("google prompt on apple") << "scopes=name%20email"
                                                << "prompt=select_account";
        QTest::newRow("short challenge") << "code_challenge="
                                         << "code_challenge=x";
    }
    void authorizeRefusesAnotherRequestForm()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        FakeAuthService auth;
        QVERIFY(auth.start());
        auth.setAllowedRedirectPrefix("http://127.0.0.1:9/");
        // FullyEncoded gives the query as it goes on the wire, so both "from" and "to" act on the
        // encoded text.
        QString query = authorizeUrl(auth, "apple", challengeFor(verifier)).query(QUrl::FullyEncoded);
        // Checking that "from" occurs keeps a row from passing with an unchanged query.
        QVERIFY(query.contains(from));
        query.replace(from, to);
        QCOMPARE(plainRequest(m_network, "GET", auth.url("/auth/v1/authorize", query)).status, 400);
    }

    void secondFactorChallengeAndVerify()
    {
        test::ManualClock clock;
        FakeAuthService auth;
        auth.setClock(clock);
        QVERIFY(auth.start());
        const QString id = auth.addUser("mfa@example.com", "pw");
        // The verified phone factor is added first, so the TOTP factor is the second entry in the
        // user's factors, factors[1].
        auth.addFactor(id, "phone", "verified");
        const QString totp = auth.addTotpFactor(id);
        QVERIFY(auth.hasVerifiedFactor(id));
        const auto tokens = auth.issueTokens(id);

        const QJsonObject user = json(authCall(auth, "GET", "user", tokens.accessToken));
        QCOMPARE(user.value("id").toString(), id);
        const QJsonArray factors = user.value("factors").toArray();
        QCOMPARE(factors.size(), 2);
        QCOMPARE(factors[1].toObject().value("factor_type").toString(), QStringLiteral("totp"));
        QCOMPARE(factors[1].toObject().value("status").toString(), QStringLiteral("verified"));

        // The challenge body must be an empty JSON object; an extra key is refused with 400.
        QCOMPARE(
            authCall(auth, "POST", "factors/" + totp + "/challenge", tokens.accessToken, "{\"a\":1}").status,
            400);
        const PlainReply opened =
            authCall(auth, "POST", "factors/" + totp + "/challenge", tokens.accessToken, "{}");
        QCOMPARE(opened.status, 200);
        const QString challenge = json(opened).value("id").toString();

        const auto verify = [&](const QString &code) {
            return authCall(auth, "POST", "factors/" + totp + "/verify", tokens.accessToken,
                            jsonBytes({{"challenge_id", challenge}, {"code", code}}));
        };
        const QString right = auth.totpCode(totp);
        // Picks a code that surely differs from the right one: "000000", unless that happens to be
        // the right code, in which case "111111".
        QCOMPARE(verify(right == "000000" ? "111111" : "000000").status, 422);
        const PlainReply verified = verify(right);
        QCOMPARE(verified.status, 200);
        const auto principal = auth.resolveAccessToken(json(verified).value("access_token").toString());
        QVERIFY(principal);
        // A verified code yields a new access token at aal2. The challenge is then used up, so
        // verifying it again gets 404.
        QCOMPARE(principal->aal, QStringLiteral("aal2"));
        QCOMPARE(verify(right).status, 404);

        const QString late =
            json(authCall(auth, "POST", "factors/" + totp + "/challenge", tokens.accessToken, "{}"))
                .value("id")
                .toString();
        // 300 seconds after the challenge was opened, even a currently right code is refused as
        // mfa_challenge_expired.
        clock.advance(300);
        const PlainReply expired =
            authCall(auth, "POST", "factors/" + totp + "/verify", tokens.accessToken,
                     jsonBytes({{"challenge_id", late}, {"code", auth.totpCode(totp)}}));
        QCOMPARE(expired.status, 422);
        QCOMPARE(json(expired).value("code").toString(), QStringLiteral("mfa_challenge_expired"));
    }

    void logoutEndsTheSession()
    {
        FakeAuthService auth;
        QVERIFY(auth.start());
        const auto tokens = auth.issueTokens(auth.addUser("eng@example.com", "pw"));
        const Headers bare{{"apikey", auth.apiKey()},
                           {"Authorization", "Bearer " + tokens.accessToken.toUtf8()}};
        const QUrl logout = auth.url("/auth/v1/logout", "scope=local");
        // Logout is refused with an Accept header (400) and with scope=global (400). Only the bare
        // request, with just apikey and the bearer token, gets 204.
        QCOMPARE(
            plainRequest(m_network, "POST", logout, bare + Headers{{"Accept", "application/json"}}).status,
            400);
        QCOMPARE(plainRequest(m_network, "POST", auth.url("/auth/v1/logout", "scope=global"), bare).status,
                 400);
        QCOMPARE(plainRequest(m_network, "POST", logout, bare).status, 204);
        // After logout the access token is 401 and the refresh token 400. A second logout with the
        // same token is 401.
        QCOMPARE(authCall(auth, "GET", "user", tokens.accessToken).status, 401);
        QCOMPARE(grant(auth, "refresh_token", {{"refresh_token", tokens.refreshToken}}).status, 400);
        QCOMPARE(plainRequest(m_network, "POST", logout, bare).status, 401);
    }
};

QTEST_GUILESS_MAIN(TestAuthDouble)
#include "TestAuthDouble.moc"

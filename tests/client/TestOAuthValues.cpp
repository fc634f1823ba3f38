/*
 * Checks the PKCE helpers and the static callback parser VelbrookClient::oauthCode without any
 * network. flow() builds a fixed flow whose state contains a plus, and callbackOutcome turns
 * either the returned code or a thrown VelbrookError into one comparable string. This lets each
 * data row list the callback address, the provider and the exact expected result.
 */
#include "client/PKCE.h"
#include "client/VelbrookClient.h"
#include "support/Outcome.h"

#include <QRegularExpression>
#include <QTest>

using namespace velbrook;
using test::failure;
using C = VelbrookError::Case;

namespace {
// The state "st-1+2" contains a plus, which a callback must carry encoded as %2B or as a literal
// plus, never as a space.
MacOAuthFlow flow(OAuthProvider provider = OAuthProvider::google)
{
    MacOAuthFlow made;
    made.provider = provider;
    made.state = QStringLiteral("st-1+2");
    made.codeVerifier = QStringLiteral("verifier");
    return made;
}

QString callbackOutcome(const QString &callback, OAuthProvider provider)
{
    try {
        // oauthCode either returns the code or throws VelbrookError. Success is prefixed with
        // "code " so it can never equal a failure string.
        return QStringLiteral("code ") + VelbrookClient::oauthCode(callback, flow(provider));
    } catch (const VelbrookError &error) {
        return failure(error.errorCase(), error.message());
    }
}
} // namespace

class TestOAuthValues : public QObject {
    Q_OBJECT

private slots:
    void challengeFollowsTheStandardExample()
    {
        // RFC 7636, appendix B.
        QCOMPARE(codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    void verifiersAreFreshAndUrlSafe()
    {
        // Anchored: the whole verifier must be exactly 43 characters from the URL-safe alphabet,
        // with no '=' padding.
        const QRegularExpression form(
            QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{43}")));
        const QString first = makeCodeVerifier();
        // An argument of 32 gives the same 43 characters as the default.
        const QString second = makeCodeVerifier(32);
        QVERIFY(form.match(first).hasMatch());
        QVERIFY(form.match(second).hasMatch());
        QVERIFY(first != second);
        QVERIFY(codeChallenge(first) != codeChallenge(second));
        // The argument sets the length: 48 gives 64 characters. Anything below 32 is refused with
        // std::invalid_argument rather than producing a short verifier.
        QCOMPARE(makeCodeVerifier(48).size(), 64);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, makeCodeVerifier(31));
    }

    void checksTheCallback_data()
    {
        QTest::addColumn<QString>("callback");
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("expected");

        const QString base = QStringLiteral("velbrook-mac://oauth/callback");
        // The plus of the flow's state, percent-encoded.
        const QString state = QStringLiteral("auth_state=st-1%2B2");
        const QString invalid =
            failure(C::authentication, "Secure sign-in returned through an invalid callback.");
        const QString unverified =
            failure(C::authentication, "Secure sign-in could not verify the app that started it.");
        const int google = int(OAuthProvider::google);
        const int apple = int(OAuthProvider::apple);

        QTest::newRow("code and state") << base + "?code=abc&" + state << google << "code abc";
        QTest::newRow("state first, code encoded")
            << base + "?" + state + "&code=a%2Bb%20c" << google << "code a+b c";
        // For repeated keys only the first occurrence counts: code=second and auth_state=x are
        // ignored.
        QTest::newRow("duplicate items: first wins")
            << base + "?code=first&" + state + "&code=second&auth_state=x" << google << "code first";
        // 2048 characters is the longest accepted code; one more character makes the callback
        // unverifiable.
        QTest::newRow("code of 2048")
            << base + "?" + state + "&code=" + QString(2048, 'c') << google << "code " + QString(2048, 'c');
        QTest::newRow("code of 2049")
            << base + "?" + state + "&code=" + QString(2049, 'c') << google << unverified;
        // An error item is looked at before the state, so a cancel still reads as cancelled when
        // the state is wrong.
        QTest::newRow("cancelled, wrong state") << base + "?error=access_denied&auth_state=other" << google
                                                << failure(C::authentication, "Sign in was cancelled.");
        QTest::newRow("provider error before state")
            << base + "?error=server_error" << google
            << failure(C::authentication, "Google could not complete secure sign-in.");
        // A bare error key with no value still counts as an error, even beside a valid code and
        // state. The message names the flow's provider.
        QTest::newRow("empty error, Apple")
            << base + "?error&code=abc&" + state << apple
            << failure(C::authentication, "Apple could not complete secure sign-in.");
        // %20 decodes to a space, so "st-1 2" does not match "st-1+2".
        QTest::newRow("wrong state") << base + "?code=abc&auth_state=st-1%202" << google << unverified;
        // A literal plus in the query is kept as a plus, not read as a space, so the state
        // matches.
        QTest::newRow("plus is literal") << base + "?code=abc&auth_state=st-1+2" << google << "code abc";
        QTest::newRow("state missing") << base + "?code=abc" << google << unverified;
        QTest::newRow("code empty") << base + "?code=&" + state << google << unverified;
        QTest::newRow("no query") << base << google << unverified;
        // Scheme, host and path must match exactly and case-sensitively, with no user info and no
        // trailing slash; any difference is an invalid callback.
        QTest::newRow("capital scheme")
            << "VELBROOK-MAC://oauth/callback?code=abc&" + state << google << invalid;
        QTest::newRow("other host") << "velbrook-mac://0auth/callback?code=abc&" + state << google << invalid;
        QTest::newRow("host in capitals")
            << "velbrook-mac://OAuth/callback?code=abc&" + state << google << invalid;
        QTest::newRow("other path") << "velbrook-mac://oauth/callbacks?code=abc&" + state << google
                                    << invalid;
        QTest::newRow("trailing slash")
            << "velbrook-mac://oauth/callback/?code=abc&" + state << google << invalid;
        QTest::newRow("user info") << "velbrook-mac://me@oauth/callback?code=abc&" + state << google
                                   << invalid;
        QTest::newRow("other scheme") << "https://oauth/callback?code=abc&" + state << google << invalid;
    }

    void checksTheCallback()
    {
        QFETCH(QString, callback);
        QFETCH(int, provider);
        QFETCH(QString, expected);
        QCOMPARE(callbackOutcome(callback, OAuthProvider(provider)), expected);
    }
};

QTEST_GUILESS_MAIN(TestOAuthValues)
#include "TestOAuthValues.moc"

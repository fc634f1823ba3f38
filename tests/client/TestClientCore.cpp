/*
 * Tests how the client's configuration load turns each HTTP status and body into a result, and
 * what it keeps afterwards. Each test builds a ClientRig, scripts answers on its service double by
 * method and path, runs one client operation, and compares its outcome string with one built by
 * failure(). Answers scripted for one route are consumed in order, which
 * cachesOnlyAnAcceptedConfiguration relies on. The transport test builds its own client so it can
 * pick the base address and a short service timeout.
 */
#include "doubles/ScriptedAnswer.h"
#include "support/ClientRig.h"
#include "support/Outcome.h"
#include "support/RunSync.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>

using namespace velbrook;
using namespace velbrook::doubles;
using namespace std::chrono_literals;
using test::failure;
using test::outcome;

namespace {
// Builds a compact configuration record that points sign-in at authAddress; version defaults to 1,
// and passing 2 produces a record the client refuses as needing an update.
QByteArray configurationJson(const QString &authAddress, int version = 1)
{
    return QJsonDocument(QJsonObject{{"version", version},
                                     {"supabaseUrl", authAddress},
                                     {"supabaseAnonKey", "anon"},
                                     {"supportedFileExtensions", QJsonArray{"wav"}},
                                     {"maxWavBytes", 10},
                                     {"maxOtherBytes", 10}})
        .toJson(QJsonDocument::Compact);
}

// A non-JSON body, used to show that an HTML error page always falls back to the default message
// for its status.
const QByteArray html = "<!doctype html><html><body><h1>Oops</h1></body></html>";
} // namespace

class TestClientCore : public QObject {
    Q_OBJECT

private slots:
    // 2xx answers without the expected record count as unexpected; 401 maps to "unauthorized"
    // whatever the text; 403, 422 and 500 use the trimmed "error" text when there is some, and
    // otherwise the default message for their case.
    void mapsEveryStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        using C = VelbrookError::Case;
        const QString forbidden = failure(C::authorization, "This account cannot access that session.");
        const QString refused = failure(C::validation, "That request could not be completed.");
        const QString unavailable = failure(C::server, "Velbrook is temporarily unavailable.");
        const QString unexpected = failure(C::server, "Velbrook returned an unexpected response.");

        QTest::newRow("200 empty") << 200 << QByteArray() << unexpected;
        QTest::newRow("204") << 204 << QByteArray() << unexpected;
        QTest::newRow("200 other record") << 200 << QByteArray(R"({"sessions":[]})") << unexpected;
        QTest::newRow("401 with text") << 401 << QByteArray(R"({"error":"Token expired"})") << "unauthorized";
        // Surrounding spaces and the trailing newline are trimmed before the text becomes the
        // message.
        QTest::newRow("403 padded") << 403 << QByteArray("{\"error\":\"  Not your session \\n\"}")
                                    << failure(C::authorization, "Not your session");
        QTest::newRow("403 blank") << 403 << QByteArray(R"({"error":"  \n "})") << forbidden;
        QTest::newRow("403 null") << 403 << QByteArray(R"({"error":null,"code":"x"})") << forbidden;
        QTest::newRow("403 missing") << 403 << QByteArray(R"({"code":"x"})") << forbidden;
        QTest::newRow("403 html") << 403 << html << forbidden;
        QTest::newRow("403 no body") << 403 << QByteArray() << forbidden;
        QTest::newRow("404 html") << 404 << html << refused;
        QTest::newRow("422 text") << 422 << QByteArray(R"({"error":"Booking is closed."})")
                                  << failure(C::validation, "Booking is closed.");
        // A 304 is neither success nor redirect here, so it gets the same "unavailable" message as
        // a 503.
        QTest::newRow("304") << 304 << QByteArray() << unavailable;
        QTest::newRow("503") << 503 << QByteArray(R"({"error":""})") << unavailable;
        QTest::newRow("500 text") << 500 << QByteArray(R"({"error":"Database down"})")
                                  << failure(C::server, "Database down");
    }

    void mapsEveryStatus()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);

        test::ClientRig rig;
        rig.service.script("GET", "/api/mac/config", ScriptedAnswer::reply(status, body));
        QCOMPARE(outcome(rig.client->loadConfiguration()), expected);
        // A failed load must leave no configuration cached.
        QVERIFY(!rig.client->configuration());
    }

    void neverFollowsARedirect()
    {
        test::ClientRig rig;
        // The other origin would gladly answer the same path.
        const QByteArray elsewhere = rig.auth.url("/api/mac/config").toEncoded();
        rig.service.script("GET", "/api/mac/config",
                           ScriptedAnswer::reply(307, {}, {{"Location", elsewhere}}));
        QCOMPARE(outcome(rig.client->loadConfiguration()),
                 failure(VelbrookError::Case::server, "Velbrook is temporarily unavailable."));
        // Waiting lets a followed redirect reach the auth double before the check that it saw
        // nothing.
        QTest::qWait(50);
        QVERIFY(rig.auth.requests().isEmpty());
    }

    void transportFailuresAreNetworkErrors_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("time-out") << true;
        QTest::newRow("connection refused") << false;
    }

    // Both rows must end in the same network error: one through the client's timeout, the other
    // through a refused connection.
    void transportFailuresAreNetworkErrors()
    {
        QFETCH(bool, silent);

        test::TemporaryContainer container;
        QNetworkAccessManager network;
        test::MemoryTokenVault vault;
        SharedStore store(container.containerPath());
        ServiceDoubles world;
        QUrl base;
        // In the silent case the double accepts the request but never answers, so only the 300 ms
        // service timeout ends it.
        if (silent) {
            world.start();
            world.service.script("GET", "/api/mac/config", ScriptedAnswer::silent());
            base = world.service.baseUrl();
        } else {
            // The server is destroyed at the end of this block, so the port it reserved is closed
            // when the client connects.
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost);
            base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
        }
        ClientTimeouts timeouts;
        timeouts.service = 300ms;
        VelbrookClient client(base, network, vault, store, Clock::system(), timeouts);
        QCOMPARE(outcome(client.loadConfiguration()),
                 failure(VelbrookError::Case::network,
                         "Velbrook could not connect. Check your internet connection and try again."));
    }

    // The first load gets 503 and the second a version-2 record that is refused; both leave
    // nothing cached, and the third load succeeds.
    void cachesOnlyAnAcceptedConfiguration()
    {
        test::ClientRig rig;
        rig.service.script("GET", "/api/mac/config", ScriptedAnswer::reply(503));
        rig.service.script("GET", "/api/mac/config",
                           ScriptedAnswer::reply(200, configurationJson(rig.auth.baseUrl().toString(), 2)));
        QCOMPARE(outcome(rig.client->loadConfiguration()),
                 failure(VelbrookError::Case::server, "Velbrook is temporarily unavailable."));
        QCOMPARE(outcome(rig.client->loadConfiguration()),
                 failure(VelbrookError::Case::configuration,
                         "This version of Velbrook for Mac needs to be updated."));
        QVERIFY(!rig.client->configuration());

        const MacConfiguration loaded = test::runSync(rig.client->loadConfiguration());
        QCOMPARE(loaded.supabaseUrl, rig.auth.baseUrl());
        QCOMPARE(test::runSync(rig.client->loadConfiguration()).supabaseAnonKey, loaded.supabaseAnonKey);
        // Four loads but three requests: the fourth was answered from the cache.
        QCOMPARE(rig.service.requests("GET", "/api/mac/config").size(), 3);

        rig.service.setConfigurationVersion(3);
        // Passing true forces a new request; the refused version-3 answer must not replace the
        // cached configuration.
        QVERIFY(outcome(rig.client->loadConfiguration(true)).contains("needs to be updated"));
        QVERIFY(rig.client->configuration());
        QCOMPARE(rig.client->configuration()->supabaseUrl, loaded.supabaseUrl);
    }

    // Only a lowercase https scheme is accepted, so even "HTTPS" in capitals is refused.
    void authAddressMustBeSecure_data()
    {
        QTest::addColumn<QString>("authAddress");
        QTest::newRow("plain http") << "http://auth.velbrook.test";
        QTest::newRow("capital scheme") << "HTTPS://auth.velbrook.test";
        QTest::newRow("other scheme") << "ftp://auth.velbrook.test";
    }

    void authAddressMustBeSecure()
    {
        QFETCH(QString, authAddress);

        test::ClientRig rig;
        rig.service.script("GET", "/api/mac/config",
                           ScriptedAnswer::reply(200, configurationJson(authAddress)));
        const QString userId = rig.auth.addUser("eng@example.com", "secret1");
        const AuthTokenBundle stale = rig.issue(userId, 10);
        // The token was issued with 10 seconds left; refresh fails with a configuration error
        // because the configured sign-in address is not secure.
        QCOMPARE(outcome(rig.client->refresh(stale, userId)),
                 failure(VelbrookError::Case::configuration, "Velbrook sign-in is not configured."));
    }
};

QTEST_GUILESS_MAIN(TestClientCore)
#include "TestClientCore.moc"

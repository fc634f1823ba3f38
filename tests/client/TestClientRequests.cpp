/*
 * Checks the request that VelbrookClient::makeRequest builds, without sending it: the final
 * address from base, path and query, plus the headers, body and timeout. build() makes a client
 * from scratch each time, backed by its own temporary container, network manager and in-memory
 * vault. It returns either the HttpExchange or the VelbrookError the call threw, and each data
 * table is checked by the test function of the same name.
 */
#include "client/VelbrookClient.h"
#include "foundation/store/SharedStore.h"
#include "support/MemoryTokenVault.h"
#include "support/TemporaryContainer.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace velbrook;

namespace {
// Exactly one member is set: the built exchange, or the error the client threw.
struct Built {
    std::optional<HttpExchange> exchange;
    std::optional<VelbrookError> error;
};

// Every collaborator is local and is destroyed on return, so only the returned exchange or error
// outlives the call; the method is always GET.
Built build(const QUrl &base, const QString &path, const VelbrookClient::QueryItems &query,
            const std::optional<QString> &token = std::nullopt,
            const std::optional<QJsonObject> &body = std::nullopt)
{
    test::TemporaryContainer container;
    QNetworkAccessManager network;
    test::MemoryTokenVault vault;
    SharedStore store(container.containerPath());
    VelbrookClient client(base, network, vault, store);
    // makeRequest reports an unusable base address by throwing VelbrookError, which is captured
    // here so the test can compare it.
    try {
        return {client.makeRequest(path, "GET", query, token, body), std::nullopt};
    } catch (const VelbrookError &error) {
        return {std::nullopt, error};
    }
}
} // namespace

class TestClientRequests : public QObject {
    Q_OBJECT

private slots:
    // The base path is kept, the path joins it with exactly one slash, a trailing slash is
    // dropped, any query on the base is discarded, and plain http is allowed only for the loopback
    // address.
    void buildsTheAddress_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<VelbrookClient::QueryItems>("query");
        QTest::addColumn<QString>("expected"); // empty: the server address is invalid

        const VelbrookClient::QueryItems none;
        const QString root = QStringLiteral("https://api.velbrook.test");
        QTest::newRow("leading slash") << root << "/api/mac/config" << none << root + "/api/mac/config";
        QTest::newRow("trailing slash") << root << "/api/mac/config/" << none << root + "/api/mac/config";
        QTest::newRow("no slash") << root + "/"
                                  << "api/mac/config" << none << root + "/api/mac/config";
        QTest::newRow("base path kept") << root + "/v2"
                                        << "/api/mac/config" << none << root + "/v2/api/mac/config";
        // "/v2/" followed by "//api/mac/config" collapses to "/v2/api/mac/config", not to a path
        // with empty segments.
        QTest::newRow("base path with slash") << root + "/v2/"
                                              << "//api/mac/config" << none << root + "/v2/api/mac/config";
        QTest::newRow("one item") << root << "/api/mac/sessions"
                                  << VelbrookClient::QueryItems{{"includePrep", "1"}}
                                  << root + "/api/mac/sessions?includePrep=1";
        QTest::newRow("base query dropped") << root + "/?debug=1"
                                            << "/api/mac/config" << none << root + "/api/mac/config";
        // Delimiters inside a value are percent-encoded, so "1+2&b=3 4" becomes
        // "1%2B2%26b%3D3%204" and stays one value of "a".
        QTest::newRow("delimiters encoded")
            << root << "/api/x" << VelbrookClient::QueryItems{{"a", "1+2&b=3 4"}, {"c", "/?"}}
            << root + "/api/x?a=1%2B2%26b%3D3%204&c=%2F%3F";
        QTest::newRow("loopback http") << "http://127.0.0.1:8080"
                                       << "/api/mac/config" << none << "http://127.0.0.1:8080/api/mac/config";
        QTest::newRow("plain http elsewhere") << "http://api.velbrook.test"
                                              << "/api/mac/config" << none << "";
        QTest::newRow("no base") << ""
                                 << "/api/mac/config" << none << "";
        QTest::newRow("file scheme") << "file:///tmp"
                                     << "/api/mac/config" << none << "";
    }

    void buildsTheAddress()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(VelbrookClient::QueryItems, query);
        QFETCH(QString, expected);

        const Built built = build(QUrl(base), path, query);
        // An empty expected address marks the rows where the client must throw its configuration
        // error.
        if (expected.isEmpty()) {
            QVERIFY(built.error);
            QCOMPARE(*built.error,
                     VelbrookError::configuration(QStringLiteral("Velbrook’s server address is invalid.")));
            return;
        }
        QVERIFY(built.exchange);
        QCOMPARE(built.exchange->request.url().toString(QUrl::FullyEncoded), expected);
    }

    // Accept is always set, Authorization only with a token and Content-Type only with a body; the
    // lists also fix the order of the headers.
    void setsOnlyTheHeadersItNeeds_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<std::optional<QJsonObject>>("body");
        QTest::addColumn<QList<QByteArray>>("headers");

        const QJsonObject record{{"fileName", "Mix/Final.wav"}, {"bookingId", 501}};
        QTest::newRow("neither") << std::optional<QString>() << std::optional<QJsonObject>()
                                 << QList<QByteArray>{"Accept"};
        QTest::newRow("token") << std::optional<QString>("at-1") << std::optional<QJsonObject>()
                               << QList<QByteArray>{"Accept", "Authorization"};
        QTest::newRow("body") << std::optional<QString>() << std::optional(record)
                              << QList<QByteArray>{"Accept", "Content-Type"};
        QTest::newRow("both") << std::optional<QString>("at-1") << std::optional(record)
                              << QList<QByteArray>{"Accept", "Authorization", "Content-Type"};
    }

    void setsOnlyTheHeadersItNeeds()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(std::optional<QJsonObject>, body);
        QFETCH(QList<QByteArray>, headers);

        const Built built = build(QUrl("https://api.velbrook.test"), "/api/x", {}, token, body);
        QVERIFY(built.exchange);
        const HttpExchange &exchange = *built.exchange;
        // The whole list is compared, so any extra header fails the test.
        QCOMPARE(exchange.request.rawHeaderList(), headers);
        QCOMPARE(exchange.request.rawHeader("Accept"), QByteArray("application/json"));
        // With no timeouts given, the client waits 30 seconds for the service.
        QCOMPARE(exchange.timeout, std::chrono::milliseconds(30000));
        if (token) {
            QCOMPARE(exchange.request.rawHeader("Authorization"), QByteArray("Bearer at-1"));
        }
        if (body) {
            QCOMPARE(exchange.request.rawHeader("Content-Type"), QByteArray("application/json"));
            // The expected body is compact JSON with its keys in alphabetical order and the slash
            // in the file name escaped.
            QCOMPARE(exchange.body,
                     std::optional<QByteArray>(R"({"bookingId":501,"fileName":"Mix\/Final.wav"})"));
        } else {
            QVERIFY(!exchange.body);
        }
    }
};

QTEST_GUILESS_MAIN(TestClientRequests)
#include "TestClientRequests.moc"

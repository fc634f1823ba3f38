/*
 * Tests HttpExchange against RawServer, a loopback TCP listener that answers each read with one
 * fixed HTTP answer. Each case therefore controls exactly what the client receives: odd lengths, a
 * connection left open, or no reply at all. Each test builds an exchange from a QNetworkRequest
 * and sets method, timeout, maximumBodyBytes or cancellation before calling send. test::runSync
 * drives the returned task to its end. Results are checked through HttpResponse's status, body and
 * header lookup, and failures through the kind of HttpTransportError or a CancellationError; the
 * last case covers sleepFor with a cancellation token.
 */
#include "foundation/base/HttpExchange.h"
#include "support/RunSync.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace velbrook;
using namespace std::chrono_literals;

namespace {
// Answers every connection with `answer` (nothing at all when empty) and counts requests.
class RawServer : public QTcpServer {
public:
    // Listens on a free loopback port and gives each accepted socket a readyRead handler that
    // drains the input, counts one request per burst and replies. With keepOpen false the socket
    // closes after the answer, so the end of the stream also ends the response. With keepOpen true
    // only the response framing or the client's own limits can finish the exchange.
    explicit RawServer(QByteArray answer, bool keepOpen = false) : m_answer(std::move(answer))
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this, keepOpen] {
            // Loops because one newConnection signal can stand for several queued connections.
            while (QTcpSocket *socket = nextPendingConnection()) {
                // The socket is the context object, so this handler is disconnected when the
                // socket is destroyed; accepted sockets are children of the server.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, keepOpen] {
                    // The request bytes are dropped; the answer never depends on them.
                    socket->readAll();
                    ++requests;
                    // An empty answer makes a silent server that reads the request and never
                    // replies, which the time-out and cancellation cases rely on.
                    if (!m_answer.isEmpty()) {
                        socket->write(m_answer);
                        if (!keepOpen) {
                            socket->disconnectFromHost();
                        }
                    }
                });
            }
        });
    }
    QUrl url(const QString &path = QStringLiteral("/")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }
    // Raised inside the socket handlers, so it only changes while the event loop runs; tests read
    // it after waiting.
    int requests = 0;

private:
    QByteArray m_answer;
};
} // namespace

class TestHttpExchange : public QObject {
    Q_OBJECT

private slots:
    void returnsEveryStatusWithBodyAndHeaders()
    {
        // Content-Length 4 frames exactly "busy". A 503 must come back as an ordinary response,
        // not a transport error, and the lowercase lookup below finds Upload-Offset.
        RawServer server("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\nUpload-Offset: 12\r\n\r\nbusy");
        QNetworkAccessManager network;
        const HttpResponse response = test::runSync(HttpExchange(QNetworkRequest(server.url())).send(network));
        QCOMPARE(response.status, 503);
        QCOMPARE(response.body, QByteArray("busy"));
        QCOMPARE(response.header("upload-offset"), std::optional<QByteArray>("12"));
        // An absent header gives nullopt, not an empty value.
        QCOMPARE(response.header("missing"), std::nullopt);
    }

    void neverFollowsARedirect()
    {
        RawServer target("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        // Location points at a second live server, so a followed redirect would show up as a
        // request counted on target.
        RawServer server("HTTP/1.1 302 Found\r\nLocation: " + target.url().toEncoded() +
                         "\r\nContent-Length: 0\r\n\r\n");
        QNetworkAccessManager network;
        const HttpResponse response = test::runSync(HttpExchange(QNetworkRequest(server.url())).send(network));
        QCOMPARE(response.status, 302);
        // Gives a redirect followed in the background time to reach target before the count is
        // read.
        QTest::qWait(50);
        QCOMPARE(target.requests, 0);
    }

    void headAnswerEndsWithItsHeaders()
    {
        // The answer announces a body a HEAD never gets, and the connection stays open.
        RawServer server("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nUpload-Offset: 5\r\n\r\n", true);
        QNetworkAccessManager network;
        HttpExchange exchange(QNetworkRequest(server.url()));
        // For HEAD the chunked framing announces no body, so the exchange must end once the
        // headers arrive. The 2 s timeout only bounds the test; reaching it would throw rather
        // than give the 200 checked below.
        exchange.method = "HEAD";
        exchange.timeout = 2s;
        const HttpResponse response = test::runSync(exchange.send(network));
        QCOMPARE(response.status, 200);
        QCOMPARE(response.header("Upload-Offset"), std::optional<QByteArray>("5"));
    }

    void timeOutIsNotACancellation()
    {
        RawServer silent{QByteArray()};
        QNetworkAccessManager network;
        HttpExchange exchange(QNetworkRequest(silent.url()));
        // The silent server never answers, so only this time-out can end the exchange.
        exchange.timeout = 100ms;
        try {
            test::runSync(exchange.send(network));
            QFAIL("expected a time-out");
        } catch (const HttpTransportError &error) {
            // A time-out is its own transport kind, distinct from the CancellationError of the
            // next case.
            QCOMPARE(error.kind(), HttpTransportError::Kind::timedOut);
        }
    }

    void cancellationAbortsTheRequestInFlight()
    {
        RawServer silent{QByteArray()};
        QNetworkAccessManager network;
        HttpExchange exchange(QNetworkRequest(silent.url()));
        exchange.cancellation = CancellationToken::create();
        // The cancel fires 50 ms in while the silent server holds the request open; the bound of
        // under 5 s shows it ended the wait promptly.
        QTimer::singleShot(50, exchange.cancellation.get(), &CancellationToken::cancel);
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY_THROWS_EXCEPTION(CancellationError, test::runSync(exchange.send(network)));
        QVERIFY(elapsed.elapsed() < 5000);
    }

    // With the 8-byte cap, a body of exactly 8 bytes passes, and an announced length of 100000000
    // must trip before its body arrives. A chunk of 0x10 = 16 bytes passes the cap with no closing
    // chunk, and HEAD ignores the announced length.
    void bodyCapAbortsAsSoonAsItIsPassed_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("tooLarge");
        QTest::newRow("body exactly at the cap")
            << QByteArray("GET") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n12345678")
            << false;
        QTest::newRow("announced length past the cap, body withheld")
            << QByteArray("GET") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n0123")
            << true;
        QTest::newRow("chunked body past the cap that never ends")
            << QByteArray("GET")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n0123456789abcdef\r\n")
            << true;
        QTest::newRow("HEAD announcing a large body")
            << QByteArray("HEAD") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n")
            << false;
    }

    void bodyCapAbortsAsSoonAsItIsPassed()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, answer);
        QFETCH(bool, tooLarge);
        // The connection stays open: only the cap can end the too-large answers before the time-out.
        RawServer server(answer, true);
        QNetworkAccessManager network;
        HttpExchange exchange(QNetworkRequest(server.url()));
        exchange.method = method;
        // 8 is not above 8, so only the first row's body fits.
        exchange.maximumBodyBytes = 8;
        exchange.timeout = 60s;
        try {
            const HttpResponse response = test::runSync(exchange.send(network), 5s);
            QVERIFY(!tooLarge);
            QCOMPARE(response.status, 200);
            // HEAD yields an empty body even though a large body was announced.
            QCOMPARE(response.body, method == "HEAD" ? QByteArray() : QByteArray("12345678"));
        } catch (const HttpTransportError &error) {
            QVERIFY2(tooLarge, error.what());
            QCOMPARE(error.kind(), HttpTransportError::Kind::bodyTooLarge);
        }
    }

    void refusedConnectionIsATransportFailure()
    {
        // Binds a free port, then closes it, leaving a port number with nothing listening, so the
        // connection is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const QUrl closed(QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort()));
        probe.close();
        QNetworkAccessManager network;
        try {
            test::runSync(HttpExchange(QNetworkRequest(closed)).send(network));
            QFAIL("expected a failure");
        } catch (const HttpTransportError &error) {
            QCOMPARE(error.kind(), HttpTransportError::Kind::connectionFailed);
            // The error text must not carry the host address.
            QVERIFY(!QString::fromUtf8(error.what()).contains(QStringLiteral("127.0.0.1")));
        }
    }

    void sleepEndsEarlyOnCancel()
    {
        auto token = CancellationToken::create();
        QTimer::singleShot(20, token.get(), &CancellationToken::cancel);
        QElapsedTimer elapsed;
        elapsed.start();
        // A 10 s sleep cancelled after 20 ms must throw well inside 2 s.
        QVERIFY_THROWS_EXCEPTION(CancellationError, test::runSync(sleepFor(10s, token)));
        QVERIFY(elapsed.elapsed() < 2000);
        // A short sleep with a token that is never cancelled completes normally.
        test::runSync(sleepFor(10ms, CancellationToken::create()));
    }
};

QTEST_GUILESS_MAIN(TestHttpExchange)
#include "TestHttpExchange.moc"

#include "foundation/base/VelbrookError.h"
#include "support/RunSync.h"
#include "upload/StorageTransport.h"
#include "upload/TUSUploadError.h"
#include "upload/TUSUploader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace velbrook;
using namespace std::chrono_literals;

namespace {

// A storage peer on a bare socket, for what a real server rarely does: stop reading,
// never answer, answer without "100 Continue", answer before the body is in, trickle the
// answer, close early or answer with junk.
class RawPeer : public QTcpServer {
public:
    // gone: not listening any more (the test closes it); trickle: the answer's head goes
    // out at once and its body two bytes every half second (the whole answer to a HEAD);
    // lines: the status line, then one more header line every 300 ms without end.
    enum class Mode { answer, stall, silent, close, junk, gone, trickle, lines };

    explicit RawPeer(Mode mode, QByteArray answer = {}) : m_mode(mode), m_answer(std::move(answer))
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::disconnected, this, [this] { ++closed; });
                if (m_mode == Mode::stall) {
                    // Takes a byte, then lets the kernel's buffers fill up.
                    socket->setReadBufferSize(1);
                    m_stalled.append(socket);
                    continue;
                }
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    QUrl url(const QString &path = QStringLiteral("/storage/v1/upload/resumable/sign")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }

    // A stalled peer reads on, so that it sees whether the other end has closed.
    void drain()
    {
        for (QTcpSocket *socket : std::as_const(m_stalled)) {
            socket->setReadBufferSize(0);
            connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            socket->readAll();
        }
    }

    // The answer by request method (lower case), in place of the one answer.
    QHash<QByteArray, QByteArray> answers;
    // A request with a body is answered once this many of its body bytes came in; what
    // comes after is read and dropped.
    qint64 answerAfterBodyBytes = -1;

    int connections = 0;
    int closed = 0;
    // The request line and headers of each whole request received, in lower case.
    QList<QByteArray> heads;
    // For each request with a body: how long its first body byte came after its head.
    QList<qint64> bodyDelaysMs;
    // For each request with a body that was answered: its body bytes in by then.
    QList<qint64> bodyBytesBeforeAnswer;

private:
    struct Incoming {
        QByteArray head;
        qint64 bodyLeft = -1; // -1: the head is still coming
        qint64 bodyIn = 0;
        bool answered = false;
        QElapsedTimer sinceHead;
    };

    void read(QTcpSocket *socket)
    {
        Incoming &incoming = m_incoming[socket];
        QByteArray bytes = socket->readAll();
        while (!bytes.isEmpty()) {
            if (incoming.bodyLeft < 0) {
                incoming.head += bytes;
                const qsizetype end = incoming.head.indexOf("\r\n\r\n");
                if (end < 0) {
                    return;
                }
                bytes = incoming.head.mid(end + 4);
                incoming.head = incoming.head.left(end).toLower();
                incoming.bodyLeft = 0;
                for (const QByteArray &line : incoming.head.split('\n')) {
                    if (line.startsWith("content-length:")) {
                        incoming.bodyLeft = line.mid(15).trimmed().toLongLong();
                    }
                }
                incoming.sinceHead.start();
            }
            if (incoming.bodyLeft > 0 && !bytes.isEmpty() && incoming.sinceHead.isValid()) {
                bodyDelaysMs.append(incoming.sinceHead.elapsed());
                incoming.sinceHead.invalidate();
            }
            const qint64 taken = std::min<qint64>(incoming.bodyLeft, bytes.size());
            incoming.bodyLeft -= taken;
            incoming.bodyIn += taken;
            bytes.remove(0, taken);
            const bool early = answerAfterBodyBytes >= 0 && incoming.bodyIn >= answerAfterBodyBytes;
            if (!incoming.answered && (incoming.bodyLeft == 0 || early)) {
                incoming.answered = true;
                if (incoming.bodyIn > 0) {
                    bodyBytesBeforeAnswer.append(incoming.bodyIn);
                }
                respond(socket, incoming.head.left(incoming.head.indexOf(' ')));
                if (incoming.bodyLeft > 0) {
                    // Reads no more of it, as a server that has answered.
                    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
                    socket->setReadBufferSize(1);
                    return;
                }
            }
            if (incoming.bodyLeft == 0) {
                heads.append(std::exchange(incoming, Incoming{}).head);
            }
        }
    }

    void respond(QTcpSocket *socket, const QByteArray &method)
    {
        const QByteArray answer = answers.value(method, m_answer);
        if (m_mode == Mode::answer) {
            socket->write(answer);
        } else if (m_mode == Mode::trickle) {
            const qsizetype head = method == "head" ? 0 : answer.indexOf("\r\n\r\n") + 4;
            socket->write(answer.left(head));
            auto *drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket, drip, answer, sent = head]() mutable {
                socket->write(answer.mid(sent, 2));
                sent += 2;
                if (sent >= answer.size()) {
                    drip->stop();
                }
            });
            drip->start(500);
        } else if (m_mode == Mode::lines) {
            socket->write(answer.left(answer.indexOf("\r\n") + 2));
            auto *drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write("X-Still-There: yes\r\n"); });
            drip->start(300);
        } else if (m_mode == Mode::junk) {
            socket->write("SSH-2.0-OpenSSH_9.2\r\n");
            socket->disconnectFromHost();
        } else if (m_mode == Mode::close) {
            socket->disconnectFromHost();
        }
    }

    Mode m_mode;
    QByteArray m_answer;
    QHash<QTcpSocket *, Incoming> m_incoming;
    QList<QTcpSocket *> m_stalled;
};

const QByteArray answered = "HTTP/1.1 204 No Content\r\nUpload-Offset: 0\r\nContent-Length: 0\r\n\r\n";

QCoro::Task<> recordOffset(QList<qint64> *into, TUSResumeState state)
{
    into->append(state.uploadedBytes);
    co_return;
}

} // namespace

Q_DECLARE_METATYPE(RawPeer::Mode)

class TestStorageTransport : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_session;
    QTemporaryDir m_dir;
    QFile m_file;

    // A request to `url` with `bodyBytes` of the staged file as its body (none when 0).
    StorageRequest request(const QByteArray &method, const QUrl &url, qint64 bodyBytes = 0,
                           std::shared_ptr<CancellationToken> cancellation = nullptr)
    {
        StorageRequest outgoing;
        outgoing.method = method;
        outgoing.url = url;
        outgoing.headers = {{"Tus-Resumable", "1.0.0"}};
        outgoing.cancellation = std::move(cancellation);
        if (bodyBytes > 0) {
            outgoing.body = StorageRequest::Body{m_file.handle(), 0, bodyBytes};
        }
        return outgoing;
    }

private slots:
    void initTestCase()
    {
        // Sparse: reads as zeros without taking room on the disk.
        m_file.setFileName(m_dir.filePath(QStringLiteral("staged.bin")));
        QVERIFY(m_file.open(QIODevice::ReadWrite));
        QVERIFY(m_file.resize(64 * 1024 * 1024));
        // The proxy of every case is the one named here, not the machine's.
        m_session.setProxy(QNetworkProxy::NoProxy);
    }

    // A redirect is the answer: neither the body nor the keys go to the place it names.
    void redirectIsTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::newRow("chunk 301") << QByteArray("PATCH") << 301;
        QTest::newRow("chunk 303") << QByteArray("PATCH") << 303;
        QTest::newRow("chunk 308") << QByteArray("PATCH") << 308;
        QTest::newRow("offset query 302") << QByteArray("HEAD") << 302;
        QTest::newRow("creation 307") << QByteArray("POST") << 307;
    }

    void redirectIsTheAnswer()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        RawPeer target(RawPeer::Mode::answer, answered);
        RawPeer peer(RawPeer::Mode::answer, "HTTP/1.1 " + QByteArray::number(status) +
                                                " Elsewhere\r\nLocation: " + target.url().toEncoded() +
                                                "\r\nContent-Length: 0\r\n\r\n");
        StorageTransport transport(m_session);
        StorageChannel channel;

        const HttpResponse response = test::runSync(
            transport.send(channel, request(method, peer.url(), method == "PATCH" ? 100'000 : 0)));

        QCOMPARE(response.status, status);
        QCOMPARE(response.header("Location"), std::optional<QByteArray>(target.url().toEncoded()));
        QTest::qWait(50);
        QCOMPARE(target.connections, 0);
    }

    // Once no body byte has left for the idle time, the request ends as timed out (a
    // retryable failure), whatever trickles in meanwhile; a request without a body ends
    // that long after it started.
    void stalledRequestEndsAtTheTimeOut_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<qint64>("bodyBytes");
        QTest::addColumn<RawPeer::Mode>("mode");
        QTest::newRow("peer stops reading the chunk")
            << QByteArray("PATCH") << qint64(64 * 1024 * 1024) << RawPeer::Mode::stall;
        QTest::newRow("chunk never answered")
            << QByteArray("PATCH") << qint64(100'000) << RawPeer::Mode::silent;
        QTest::newRow("chunk answer trickles")
            << QByteArray("PATCH") << qint64(100'000) << RawPeer::Mode::trickle;
        QTest::newRow("offset query never answered")
            << QByteArray("HEAD") << qint64(0) << RawPeer::Mode::silent;
        QTest::newRow("offset query answer trickles")
            << QByteArray("HEAD") << qint64(0) << RawPeer::Mode::trickle;
        // Whole header lines, each sooner than the idle time: what is read is no movement.
        QTest::newRow("chunk answer's head comes a line at a time")
            << QByteArray("PATCH") << qint64(100'000) << RawPeer::Mode::lines;
        QTest::newRow("offset query answer's head comes a line at a time")
            << QByteArray("HEAD") << qint64(0) << RawPeer::Mode::lines;
    }

    void stalledRequestEndsAtTheTimeOut()
    {
        QFETCH(QByteArray, method);
        QFETCH(qint64, bodyBytes);
        QFETCH(RawPeer::Mode, mode);
        // A body that takes a minute at two bytes every half second.
        RawPeer peer(mode, "HTTP/1.1 409 Conflict\r\nContent-Length: 240\r\n\r\n" + QByteArray(240, 'x'));
        StorageTransport transport(m_session, 1s);
        StorageChannel channel;
        QElapsedTimer elapsed;
        elapsed.start();

        try {
            test::runSync(transport.send(channel, request(method, peer.url(), bodyBytes)), 30s);
            QFAIL("the request should have timed out");
        } catch (const HttpTransportError &error) {
            QCOMPARE(error.kind(), HttpTransportError::Kind::timedOut);
            QVERIFY(TUSUploader::isRetryable(error));
        } catch (const test::RunSyncTimeout &) {
            QFAIL("the request was still running half a minute on");
        }
        QVERIFY2(elapsed.elapsed() >= 950, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
    }

    void cancelDuringAChunkEndsItWithinASecond()
    {
        RawPeer peer(RawPeer::Mode::stall);
        StorageTransport transport(m_session);
        StorageChannel channel;
        auto token = CancellationToken::create();
        StorageRequest outgoing = request("PATCH", peer.url(), 64 * 1024 * 1024, token);
        QElapsedTimer sinceCancel;
        outgoing.onUploadProgress = [token, &sinceCancel](qint64, qint64) {
            if (!sinceCancel.isValid()) {
                // Once bytes are on their way, and from the event loop, as a user's cancel comes.
                sinceCancel.start();
                QTimer::singleShot(200, token.get(), [token, &sinceCancel] {
                    sinceCancel.start();
                    token->cancel();
                });
            }
        };

        QVERIFY_THROWS_EXCEPTION(CancellationError,
                                 test::runSync(transport.send(channel, std::move(outgoing)), 30s));

        QVERIFY2(sinceCancel.elapsed() < 1000, qPrintable(QString::number(sinceCancel.elapsed())));
        // The connection is closed, not left sending.
        peer.drain();
        QTRY_COMPARE_WITH_TIMEOUT(peer.closed, 1, 5000);
    }

    // libcurl would otherwise hold a large body back for a second per chunk, waiting for
    // an interim answer this peer never gives.
    void noWaitForAContinueThatNeverComes()
    {
        RawPeer peer(RawPeer::Mode::answer, answered);
        StorageTransport transport(m_session);
        StorageChannel channel;

        const HttpResponse response =
            test::runSync(transport.send(channel, request("PATCH", peer.url(), 4 * 1024 * 1024)));

        QCOMPARE(response.status, 204);
        QCOMPARE(peer.heads.size(), 1);
        QVERIFY(!peer.heads[0].contains("\nexpect:"));
        QCOMPARE(peer.bodyDelaysMs.size(), 1);
        QVERIFY2(peer.bodyDelaysMs[0] < 500, qPrintable(QString::number(peer.bodyDelaysMs[0])));
    }

    // The storage requests take the proxy the Qt session takes, and only that one:
    // libcurl's own reading of the environment never applies.
    void proxyIsTheSessionsProxy_data()
    {
        QTest::addColumn<bool>("sessionProxy");
        QTest::addColumn<QByteArray>(
            "environment"); // "http_proxy" names the proxy; "no_proxy" exempts the host
        QTest::newRow("session names a proxy") << true << QByteArray();
        QTest::newRow("session names a proxy, environment exempts the host")
            << true << QByteArray("no_proxy");
        QTest::newRow("session goes direct, environment names a proxy") << false << QByteArray("http_proxy");
    }

    void proxyIsTheSessionsProxy()
    {
        QFETCH(bool, sessionProxy);
        QFETCH(QByteArray, environment);
        const QByteArray offset = "HTTP/1.1 200 OK\r\nUpload-Offset: 0\r\nContent-Length: 0\r\n\r\n";
        RawPeer storage(RawPeer::Mode::answer, offset);
        RawPeer proxy(RawPeer::Mode::answer, offset);
        QNetworkAccessManager session;
        session.setProxy(sessionProxy ? QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                      proxy.serverPort())
                                      : QNetworkProxy(QNetworkProxy::NoProxy));
        qputenv("http_proxy", environment == "http_proxy"
                                  ? "http://127.0.0.1:" + QByteArray::number(proxy.serverPort())
                                  : QByteArray());
        qputenv("no_proxy", environment == "no_proxy" ? QByteArray("127.0.0.1") : QByteArray());
        StorageTransport transport(session);
        StorageChannel channel;

        const HttpResponse response = test::runSync(transport.send(channel, request("HEAD", storage.url())));
        qunsetenv("http_proxy");
        qunsetenv("no_proxy");

        QCOMPARE(response.status, 200);
        const RawPeer &reached = sessionProxy ? proxy : storage;
        const RawPeer &passedBy = sessionProxy ? storage : proxy;
        QCOMPARE(reached.heads.size(), 1);
        QCOMPARE(passedBy.connections, 0);
        // Through a proxy the request names its whole target.
        QCOMPARE(reached.heads[0].startsWith("head " + storage.url().toEncoded().toLower() + " "),
                 sessionProxy);
    }

    // An interim answer's headers are not the final answer's.
    void interimAnswerHeadersAreDropped()
    {
        RawPeer peer(RawPeer::Mode::answer,
                     "HTTP/1.1 100 Continue\r\nUpload-Offset: 999\r\nX-Interim: yes\r\n\r\n"
                     "HTTP/1.1 204 No Content\r\nUpload-Offset: 100000\r\nContent-Length: 0\r\n\r\n");
        StorageTransport transport(m_session);
        StorageChannel channel;

        const StorageResponse response =
            test::runSync(transport.send(channel, request("PATCH", peer.url(), 100'000)));

        QCOMPARE(response.status, 204);
        QCOMPARE(response.header("Upload-Offset"), std::optional<QByteArray>("100000"));
        QCOMPARE(response.header("X-Interim"), std::optional<QByteArray>());
    }

    // The storage answers a chunk before its body is in (and stops reading), and libcurl
    // stops sending without an error: the answer's offset claims bytes that never left. The chunk is not
    // taken as delivered; the offset query is asked, and a server that holds nothing of it ends the upload as
    // a mismatch once the tries are used up.
    void earlyAnswerIsNoDeliveredChunk()
    {
        constexpr qint64 size = TUSUploader::chunkSize;
        RawPeer peer(RawPeer::Mode::answer);
        peer.answers = {
            {"post", "HTTP/1.1 201 Created\r\nLocation: /storage/v1/upload/resumable/early\r\n"
                     "Content-Length: 0\r\n\r\n"},
            {"head",
             "HTTP/1.1 200 OK\r\nUpload-Offset: 0\r\nUpload-Length: 6291456\r\nContent-Length: 0\r\n\r\n"},
            {"patch", "HTTP/1.1 204 No Content\r\nUpload-Offset: 6291456\r\nConnection: close\r\n"
                      "Content-Length: 0\r\n\r\n"}};
        // Far less than the kernel's buffers take in, so libcurl stops mid-body.
        peer.answerAfterBodyBytes = 64 * 1024;
        StorageTransport transport(m_session);
        TUSUploader uploader(transport, {0, 0.01, 0.01});
        QList<qint64> reported;

        try {
            test::runSync(uploader.upload(
                              QUrl::fromLocalFile(m_file.fileName()), size, peer.url(QStringLiteral("/sign")),
                              QStringLiteral("signature"), QStringLiteral("key"), QStringLiteral("b"),
                              QStringLiteral("o"), QStringLiteral("audio/wav"), std::nullopt,
                              [into = &reported](TUSResumeState state) { return recordOffset(into, state); },
                              [](double) -> QCoro::Task<> { co_return; }),
                          30s);
            QFAIL("the upload should have failed");
        } catch (const TUSUploadError &error) {
            QCOMPARE(error.errorCase(), TUSUploadError::Case::offsetMismatch);
        }
        QCOMPARE(reported, (QList<qint64>{0, 0, 0}));
        // Every try of the chunk was answered early.
        QCOMPARE(peer.bodyBytesBeforeAnswer.size(), 3);
    }

    void fileEndingEarlyFailsTheChunk()
    {
        RawPeer peer(RawPeer::Mode::answer, answered);
        StorageTransport transport(m_session);
        StorageChannel channel;
        StorageRequest outgoing = request("PATCH", peer.url(), 1024);
        outgoing.body->offset = m_file.size() - 512;

        try {
            test::runSync(transport.send(channel, std::move(outgoing)));
            QFAIL("the request should have failed");
        } catch (const VelbrookError &error) {
            QCOMPARE(error.message(), QStringLiteral("The staged file could not be read."));
        }
        QTest::qWait(50);
        QVERIFY(peer.heads.isEmpty());
    }

    // libcurl's own failures land on the uploader's retry rules as their meaning says.
    void failuresWithoutAnAnswer_data()
    {
        QTest::addColumn<RawPeer::Mode>("mode");
        QTest::addColumn<bool>("retryable");
        QTest::newRow("connection refused") << RawPeer::Mode::gone << true;
        QTest::newRow("closed without an answer") << RawPeer::Mode::close << true;
        QTest::newRow("not an HTTP answer") << RawPeer::Mode::junk << false;
    }

    void failuresWithoutAnAnswer()
    {
        QFETCH(RawPeer::Mode, mode);
        QFETCH(bool, retryable);
        RawPeer peer(mode);
        const QUrl url = peer.url();
        if (mode == RawPeer::Mode::gone) {
            peer.close();
        }
        StorageTransport transport(m_session);
        StorageChannel channel;

        try {
            test::runSync(transport.send(channel, request("PATCH", url, 1000)));
            QFAIL("the request should have failed");
        } catch (const HttpTransportError &error) {
            QCOMPARE(TUSUploader::isRetryable(error), retryable);
            QVERIFY(!QString::fromUtf8(error.what()).contains(QStringLiteral("127.0.0.1")));
        }
    }
};

QTEST_GUILESS_MAIN(TestStorageTransport)
#include "TestStorageTransport.moc"

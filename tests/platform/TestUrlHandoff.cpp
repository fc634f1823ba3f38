/*
 * Exercises the app-URL handoff: AppUrl parsing decides what an app URL is, AppUrlRouter passes
 * sign-in callbacks to a registered handler and everything else to urlOpened, HandoffFrameReader
 * splits a byte stream into length-prefixed frames under a size cap, and UrlHandoffServer listens
 * on a socket per group and feeds what it reads to the router. Peers are a helper program run
 * through runPeer, HandoffExchange for a single request and its answer, or converse for raw socket
 * writes. Every wait keeps this thread's event loop running, because the server is served on it.
 */
#include "platform/AppUrl.h"
#include "platform/AppUrlRouter.h"
#include "platform/HandoffExchange.h"
#include "platform/HandoffFrameReader.h"
#include "platform/HandoffMessages.h"
#include "platform/PeerCredentials.h"
#include "platform/UrlHandoffServer.h"
#include "support/ManualClock.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <future>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velbrook;
using velbrook::test::ManualClock;

namespace {
// A well-formed app URL, used as the known-good request throughout.
const QString marker = QStringLiteral("velbrook-mac://signin");

// A fresh group for each test, so no two servers share a socket path: for example, generate() =
// 0x1a2b gives "t00001a2b", zero-padded to eight hex digits.
QString uniqueGroup()
{
    return QStringLiteral("t%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Runs the second process without blocking this one's event loop, which must serve it.
int runPeer(const QStringList &arguments)
{
    // The loop ends when the peer finishes or after 15 seconds, whichever comes first.
    QProcess peer;
    QEventLoop loop;
    QObject::connect(&peer, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    peer.start(QStringLiteral(URL_HANDOFF_PEER), arguments);
    loop.exec();
    // A peer still running (timed out) or one that crashed both give -1, which fails any
    // comparison with 0.
    if (peer.state() != QProcess::NotRunning || peer.exitStatus() != QProcess::NormalExit) {
        peer.kill();
        peer.waitForFinished();
        return -1;
    }
    return peer.exitCode();
}

// A valid app URL of exactly `size` bytes.
QByteArray paddedUrl(qsizetype size)
{
    // The prefix is 26 bytes, so for example size 30 adds four 'a's; a size below 26 is not
    // supported.
    QByteArray url = "velbrook-mac://upload?pad=";
    return url + QByteArray(size - url.size(), 'a');
}

// What the router handed on, filled in by the connections made in record.
struct Received {
    QStringList opened;
    QStringList signIn;
    int shows = 0;
};

// With no context given, no sign-in handler is set, so callbacks go to urlOpened like any other
// URL.
void record(AppUrlRouter &router, Received &received, QObject *signInContext)
{
    QObject::connect(&router, &AppUrlRouter::urlOpened, &router,
                     [&received](const AppUrl &url) { received.opened.append(url.text()); });
    QObject::connect(&router, &AppUrlRouter::showRequested, &router, [&received] { ++received.shows; });
    if (signInContext) {
        router.setWebSignInHandler(signInContext,
                                   [&received](const AppUrl &url) { received.signIn.append(url.text()); });
    }
}
using Outcome = HandoffExchange::Outcome;

// One raw request to the server at `socketPath` and the outcome, served by this process's
// event loop meanwhile.
Outcome exchange(const QString &socketPath, const QByteArray &request)
{
    // The exchange bounds itself at 20 seconds and the wait gives up at 30; pending means it never
    // finished at all.
    HandoffExchange exchange(socketPath, request, std::chrono::seconds(20),
                             HandoffExchange::Listener::mustBeRunning);
    exchange.start();
    if (!QTest::qWaitFor([&] { return exchange.isFinished(); }, 30000)) {
        return Outcome::pending;
    }
    return exchange.outcome();
}

// Answer frames as the reader reassembled them, in the order they were read.
struct Conversation {
    QList<QByteArray> answers;
    // The app closed its end (as opposed to the read timing out or failing).
    bool closedByApp = false;
};

// One connection made with plain socket calls, so that it can half-close: writes `bytes`
// in one go, shuts its sending side when asked, then reads until the app closes. Runs on
// a thread of its own while this thread's event loop serves the app.
Conversation converse(const QString &socketPath, const QByteArray &bytes, bool halfClose)
{
    // The path and bytes are captured by value, because the lambda runs on another thread.
    const auto talk = [path = QFile::encodeName(socketPath), bytes, halfClose] {
        Conversation result;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // No terminator is copied; the zeroed address supplies it, as long as the path is shorter
        // than sun_path.
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Only a bound on a failing run: the app answers and closes long before it.
        const timeval bound{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
        // Any failure to connect, write or half-close returns an empty result with closedByApp
        // false.
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 ||
            ::write(fd, bytes.constData(), size_t(bytes.size())) != ssize_t(bytes.size()) ||
            (halfClose && ::shutdown(fd, SHUT_WR) != 0)) {
            ::close(fd);
            return result;
        }
        HandoffFrameReader reader;
        char buffer[256];
        ssize_t count = 0;
        // Stops at end of stream (0), or at an error or the 20-second receive timeout (-1).
        while ((count = ::read(fd, buffer, sizeof(buffer))) > 0) {
            reader.append(QByteArray(buffer, count));
        }
        // Only a clean end of stream counts as the app closing.
        result.closedByApp = count == 0;
        result.answers = reader.takeFrames();
        ::close(fd);
        return result;
    };
    // A thread of its own, since a blocking read here would stop the event loop the server needs
    // in order to answer.
    std::future<Conversation> conversation = std::async(std::launch::async, talk);
    const auto ended = [&] {
        return conversation.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    // After 60 seconds, an empty Conversation is returned, which fails the checks on answers and
    // closedByApp.
    if (!QTest::qWaitFor(ended, 60000)) {
        return {};
    }
    return conversation.get();
}

} // namespace

class TestUrlHandoff : public QObject {
    Q_OBJECT

private slots:
    void acceptsOnlyWellFormedAppUrls_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("upload") << "velbrook-mac://upload?id=3F2504E0-4F89-11D3-9A0C-0305E82C3301" << true;
        QTest::newRow("callback") << "velbrook-mac://oauth/callback?code=a%2Bb&auth_state=s" << true;
        // The scheme alone is enough; a host is not required.
        QTest::newRow("no host") << "velbrook-mac:" << true;
        QTest::newRow("capitalised scheme") << "Velbrook-Mac://signin" << false;
        QTest::newRow("another scheme") << "https://example.com/" << false;
        QTest::newRow("user and password") << "velbrook-mac://me:pw@signin" << false;
        QTest::newRow("empty user info") << "velbrook-mac://@signin" << false;
        QTest::newRow("space") << "velbrook-mac://sign in" << false;
        QTest::newRow("leading space") << " velbrook-mac://signin" << false;
        QTest::newRow("line break") << "velbrook-mac://signin\n" << false;
        // Nothing to parse is refused.
        QTest::newRow("empty") << "" << false;
    }
    void acceptsOnlyWellFormedAppUrls()
    {
        QFETCH(QString, raw);
        QFETCH(bool, accepted);
        QCOMPARE(AppUrl::parse(raw).has_value(), accepted);
    }

    void signInCallbacksGoOnlyToTheOpenSignIn()
    {
        AppUrlRouter router;
        Received received;
        auto signIn = std::make_unique<QObject>();
        record(router, received, signIn.get());
        const QString callback = QStringLiteral("velbrook-mac://oauth/callback?code=c&auth_state=s");

        // While a sign-in is open, the callback goes only to it; another path under the same host
        // still goes to urlOpened.
        QVERIFY(router.routeRaw(callback));
        QVERIFY(router.routeRaw(QStringLiteral("velbrook-mac://oauth/other")));
        QCOMPARE(received.signIn, QStringList{callback});
        QCOMPARE(received.opened, QStringList{QStringLiteral("velbrook-mac://oauth/other")});

        // With no sign-in waiting, a callback is an app URL like any other.
        signIn.reset();
        router.routeRaw(callback);
        // A handler set and then cleared also leaves callbacks to urlOpened; signIn stays at its
        // single entry, and opened gains callback twice.
        router.setWebSignInHandler(&router, [&received](const AppUrl &) { received.signIn.append("late"); });
        router.clearWebSignInHandler();
        router.routeRaw(callback);
        QCOMPARE(received.signIn.size(), 1);
        QCOMPARE(received.opened,
                 (QStringList{QStringLiteral("velbrook-mac://oauth/other"), callback, callback}));
    }

    // QUrl reads all of these as the sign-in callback; the sign-in gets each as it came.
    void callbacksReachTheSignInAsTheyArrived_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("host");
        QTest::newRow("exact") << "velbrook-mac://oauth/callback?code=a%2Bb&auth_state=s"
                               << "oauth";
        QTest::newRow("capitalised host") << "velbrook-mac://OAUTH/callback?code=c"
                                          << "OAUTH";
        QTest::newRow("encoded path") << "velbrook-mac://oauth/%63allback?code=c"
                                      << "oauth";
    }
    void callbacksReachTheSignInAsTheyArrived()
    {
        QFETCH(QString, raw);
        QFETCH(QString, host);
        AppUrlRouter router;
        Received received;
        QObject signIn;
        record(router, received, &signIn);

        QVERIFY(router.routeRaw(raw));
        QCOMPARE(received.signIn, QStringList{raw});
        QVERIFY(received.opened.isEmpty());
        // Parsing keeps the host's case, for example OAUTH, even though routing treats the URL as
        // the callback.
        QCOMPARE(AppUrl::parse(raw)->host(), host);
    }

    void framesAreReassembledAndLengthChecked_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<bool>("failed");
        // One complete frame, cut into chunks by the rows below.
        const QByteArray one = HandoffFrameReader::encode("one");
        const QByteArray atCap = QByteArray(HandoffFrameReader::maximumPayloadSize, 'x');
        // Chunks of 2 and 3 bytes, then the rest, so the header arrives across two appends.
        QTest::newRow("split inside the header")
            << QList<QByteArray>{one.left(2), one.mid(2, 3), one.mid(5)} << QList<QByteArray>{"one"} << false;
        QTest::newRow("two in one chunk") << QList<QByteArray>{one + HandoffFrameReader::encode("two")}
                                          << QList<QByteArray>{"one", "two"} << false;
        QTest::newRow("exactly the cap")
            << QList<QByteArray>{HandoffFrameReader::encode(atCap)} << QList<QByteArray>{atCap} << false;
        // Refused on the header alone, before any payload is buffered.
        QTest::newRow("one over the cap")
            << QList<QByteArray>{QByteArray("\x00\x00\x20\x01", 4)} << QList<QByteArray>{} << true;
        // A zero-filled header ahead of a valid frame: the reader fails, and "one" behind it is
        // never returned.
        QTest::newRow("empty") << QList<QByteArray>{QByteArray(4, '\0') + one} << QList<QByteArray>{} << true;
    }
    void framesAreReassembledAndLengthChecked()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, frames);
        QFETCH(bool, failed);
        HandoffFrameReader reader;
        QList<QByteArray> read;
        // Frames are taken after every append, so a frame counts only once all of its chunks are
        // in.
        for (const QByteArray &chunk : chunks) {
            reader.append(chunk);
            read += reader.takeFrames();
        }
        QCOMPARE(read, frames);
        QCOMPARE(reader.hasFailed(), failed);
    }

    void peerCheckAcceptsOnlyTheExpectedUser()
    {
        int pair[2];
        // Both ends belong to this process, so the peer uid is the effective uid.
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        QCOMPARE(PeerCredentials::peerUid(pair[0]), std::optional<uid_t>(::geteuid()));
        QVERIFY(PeerCredentials::isSameUser(pair[0]));
        // A uid one above ours stands for another user and must be refused.
        QVERIFY(!PeerCredentials::isPeerUser(pair[0], ::geteuid() + 1));
        ::close(pair[0]);
        ::close(pair[1]);

        int pipeEnds[2];
        QCOMPARE(::pipe(pipeEnds), 0);
        // A pipe is not a socket, and an invalid descriptor has no peer; both count as a different
        // user.
        QVERIFY(!PeerCredentials::isSameUser(pipeEnds[0]));
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        QVERIFY(!PeerCredentials::isSameUser(-1));
    }

    void anotherUserIsRefused()
    {
        QSKIP("needs a second user account; the check itself is covered by "
              "peerCheckAcceptsOnlyTheExpectedUser");
    }

    void secondProcessForwardsItsUrl()
    {
        const QString group = uniqueGroup();
        AppUrlRouter router;
        Received received;
        QObject signIn;
        record(router, received, &signIn);
        UrlHandoffServer server(router, group);
        QCOMPARE(server.start(), UrlHandoffServer::StartResult::listening);
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // No group or other permission bits may be set on the socket file.
        QCOMPARE(QFileInfo(server.socketPath()).permissions() & others, QFile::Permissions());

        const QString upload =
            QStringLiteral("velbrook-mac://upload?id=3F2504E0-4F89-11D3-9A0C-0305E82C3301");
        const QString callback = QStringLiteral("velbrook-mac://oauth/callback?code=a%2Bb&auth_state=s%20t");
        // The helper's forward mode connects as a second instance would and sends the URL; exit
        // status 0 means it finished cleanly.
        QCOMPARE(runPeer({group, QStringLiteral("forward"), upload}), 0);
        QCOMPARE(runPeer({group, QStringLiteral("forward"), callback}), 0);
        // Delivery goes through the event loop, so it may land after runPeer returns.
        QTRY_COMPARE(received.opened, QStringList{upload});
        QTRY_COMPARE(received.signIn, QStringList{callback});
    }

    void malformedFramesAreDropped_data()
    {
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<bool>("hangsUp");
        QTest::addColumn<QStringList>("opened");
        const QByteArray good = marker.toUtf8();
        // Each bad frame is followed by a good one on the same connection: the good one
        // arriving shows that the bad one has been read and dropped.
        QTest::newRow("another scheme")
            << QList<QByteArray>{"https://example.com/", good} << false << QStringList{marker};
        QTest::newRow("capitalised scheme")
            << QList<QByteArray>{"VELBROOK-MAC://upload", good} << false << QStringList{marker};
        QTest::newRow("user info") << QList<QByteArray>{"velbrook-mac://me@upload", good} << false
                                   << QStringList{marker};
        QTest::newRow("not UTF-8") << QList<QByteArray>{"velbrook-mac://upload?x=\xff", good} << false
                                   << QStringList{marker};
        // A URL exactly at the cap is accepted; one byte more ends the connection, so the good
        // frame after it never arrives.
        QTest::newRow("at the cap") << QList<QByteArray>{paddedUrl(HandoffFrameReader::maximumPayloadSize)}
                                    << false
                                    << QStringList{QString::fromUtf8(
                                           paddedUrl(HandoffFrameReader::maximumPayloadSize))};
        QTest::newRow("over the cap")
            << QList<QByteArray>{paddedUrl(HandoffFrameReader::maximumPayloadSize + 1), good} << true
            << QStringList{};
        // An empty frame also makes the server hang up.
        QTest::newRow("empty") << QList<QByteArray>{QByteArray(), good} << true << QStringList{};
    }
    void malformedFramesAreDropped()
    {
        QFETCH(QList<QByteArray>, frames);
        QFETCH(bool, hangsUp);
        QFETCH(QStringList, opened);
        const QString group = uniqueGroup();
        AppUrlRouter router;
        Received received;
        record(router, received, nullptr);
        UrlHandoffServer server(router, group);
        QCOMPARE(server.start(), UrlHandoffServer::StartResult::listening);

        // Frames are passed as hex, since raw bytes such as 0xff or an empty frame cannot travel
        // as program arguments; --expect-close asks the helper to expect the server to close.
        QStringList arguments{group, QStringLiteral("frames")};
        if (hangsUp) {
            arguments << QStringLiteral("--expect-close");
        }
        for (const QByteArray &frame : frames) {
            arguments << QString::fromLatin1(frame.toHex());
        }
        QCOMPARE(runPeer(arguments), 0);
        // An empty expectation would pass at once, so the test first gives a wrongly accepted URL
        // time to arrive.
        if (opened.isEmpty()) {
            QTest::qWait(50);
        }
        QTRY_COMPARE(received.opened, opened);
    }

    // The answer comes once the router has the request: a client learns whether the
    // running app took it.
    void eachRequestIsAnswered_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<int>("shows");
        const QByteArray upload = "velbrook-mac://upload?id=3F2504E0-4F89-11D3-9A0C-0305E82C3301";
        QTest::newRow("app URL") << upload << int(Outcome::accepted) << QStringList{QString::fromUtf8(upload)}
                                 << 0;
        // A lower-case show request counts as accepted and reaches showRequested; the same word in
        // capitals is refused.
        QTest::newRow("show") << HandoffMessages::show() << int(Outcome::accepted) << QStringList{} << 1;
        QTest::newRow("another scheme")
            << QByteArray("https://example.com/") << int(Outcome::refused) << QStringList{} << 0;
        QTest::newRow("show in capitals")
            << QByteArray("SHOW") << int(Outcome::refused) << QStringList{} << 0;
        QTest::newRow("not UTF-8") << QByteArray("velbrook-mac://upload?x=\xff") << int(Outcome::refused)
                                   << QStringList{} << 0;
    }
    void eachRequestIsAnswered()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, outcome);
        QFETCH(QStringList, opened);
        QFETCH(int, shows);
        AppUrlRouter router;
        Received received;
        record(router, received, nullptr);
        UrlHandoffServer server(router, uniqueGroup());
        QCOMPARE(server.start(), UrlHandoffServer::StartResult::listening);

        // Outcome values are compared as ints, matching the int column.
        QCOMPARE(int(exchange(server.socketPath(), request)), outcome);
        QCOMPARE(received.opened, opened);
        QCOMPARE(received.shows, shows);
    }

    // An answer written is delivered before the app closes the connection: to a client that
    // half-closed its end after its request, and to one that sent more than a connection
    // carries.
    void answersWrittenReachTheClientBeforeTheClose_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("halfClose");
        QTest::addColumn<int>("answers");
        const QByteArray frame = HandoffFrameReader::encode(marker.toUtf8());
        QTest::newRow("half-closed after one frame") << frame << true << 1;
        // One frame more than a connection carries, all in a single write: only the allowed number
        // are answered, and the extra one gets no reply.
        QTest::newRow("five frames in one write")
            << frame.repeated(UrlHandoffServer::maximumRequestsPerConnection + 1) << false
            << UrlHandoffServer::maximumRequestsPerConnection;
    }
    void answersWrittenReachTheClientBeforeTheClose()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, halfClose);
        QFETCH(int, answers);
        AppUrlRouter router;
        Received received;
        record(router, received, nullptr);
        UrlHandoffServer server(router, uniqueGroup());
        QCOMPARE(server.start(), UrlHandoffServer::StartResult::listening);

        const Conversation conversation = converse(server.socketPath(), bytes, halfClose);
        // One accepted answer for each URL opened, all read before the close.
        QCOMPARE(conversation.answers, QList<QByteArray>(answers, HandoffMessages::accepted()));
        QVERIFY(conversation.closedByApp);
        QCOMPARE(received.opened, QStringList(answers, marker));
    }

    // A process that floods the socket makes the app do only so much: a connection
    // carries a few requests, and all connections together only so many a second.
    void whatOneProcessCanSendIsBounded()
    {
        // The manual clock decides which second the rate limit counts in.
        ManualClock clock;
        AppUrlRouter router;
        Received received;
        record(router, received, nullptr);
        const QString group = uniqueGroup();
        UrlHandoffServer server(router, group, clock);
        QCOMPARE(server.start(), UrlHandoffServer::StartResult::listening);

        QStringList arguments{group, QStringLiteral("frames"), QStringLiteral("--expect-close")};
        // The <= sends one frame over the per-connection limit, so the server closes the
        // connection, as --expect-close requires.
        for (int i = 0; i <= UrlHandoffServer::maximumRequestsPerConnection; ++i) {
            arguments << QString::fromLatin1(marker.toUtf8().toHex());
        }
        QCOMPARE(runPeer(arguments), 0);
        QTRY_COMPARE(received.opened.size(), UrlHandoffServer::maximumRequestsPerConnection);

        // The same second still, however the wall clock is set meanwhile: what is left of
        // its allowance, then refusals.
        clock.set(clock.now().addSecs(3600));
        // What the first connection used of this second's allowance is deducted, leaving the
        // remainder for later connections.
        const int left =
            UrlHandoffServer::maximumRequestsPerSecond - UrlHandoffServer::maximumRequestsPerConnection;
        for (int i = 0; i < left; ++i) {
            QCOMPARE(exchange(server.socketPath(), HandoffMessages::show()), Outcome::accepted);
        }
        // One past the allowance is refused, even though it is a valid app URL.
        QCOMPARE(exchange(server.socketPath(), marker.toUtf8()), Outcome::refused);
        QCOMPARE(received.shows, left);
        QCOMPARE(received.opened.size(), UrlHandoffServer::maximumRequestsPerConnection);

        // A new second renews the allowance.
        clock.advance(1);
        QCOMPARE(exchange(server.socketPath(), marker.toUtf8()), Outcome::accepted);
    }

    // Out of descriptors, accept() fails; the app keeps its socket and takes the waiting
    // connection, and the next, once descriptors are free again.
    void outlivesAMomentWithoutDescriptors()
    {
        AppUrlRouter router;
        Received received;
        record(router, received, nullptr);
        UrlHandoffServer server(router, uniqueGroup());
        QCOMPARE(server.start(), UrlHandoffServer::StartResult::listening);
        bool refusedToAccept = false;
        // A capture-less lambda is needed to convert to a QtMessageHandler, so the flag is reached
        // through a static pointer.
        static bool *seen = nullptr;
        seen = &refusedToAccept;
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &message) {
                if (QByteArray(context.category) == "handoff" && message.contains(u"cannot accept")) {
                    *seen = true;
                }
            });

        // Started before the limit is lowered, so its connection is waiting when accept() begins
        // to fail.
        HandoffExchange waiting(server.socketPath(), marker.toUtf8(), std::chrono::seconds(30),
                                HandoffExchange::Listener::mustBeRunning);
        waiting.start();
        rlimit limit{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        // Every descriptor below the lowest free one is taken, so the next one made fails;
        // the event loop's poll still fits under the limit.
        const int lowestFree = ::dup(0);
        QVERIFY(lowestFree > 0);
        ::close(lowestFree);
        const rlimit full{rlim_t(lowestFree), limit.rlim_max};
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &full), 0);
        // The old limit is restored before any QVERIFY can return, so a failed check never leaves
        // the process starved of descriptors.
        const bool starved = QTest::qWaitFor([&] { return refusedToAccept; }, 20000);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        qInstallMessageHandler(previous);
        QVERIFY(starved);
        // Failing to accept must not remove the listening socket.
        QVERIFY(QFileInfo::exists(server.socketPath()));

        // Once descriptors are free again, the waiting connection is accepted and answered.
        QTRY_VERIFY_WITH_TIMEOUT(waiting.isFinished(), 30000);
        QCOMPARE(waiting.outcome(), Outcome::accepted);
        QCOMPARE(exchange(server.socketPath(), HandoffMessages::show()), Outcome::accepted);
        QCOMPARE(received.opened, QStringList{marker});
        QCOMPARE(received.shows, 1);
    }

    void replacesTheSocketOfADeadInstance()
    {
        const QString group = uniqueGroup();
        QProcess first;
        first.start(QStringLiteral(URL_HANDOFF_PEER), {group, QStringLiteral("serve")});
        // The helper's serve mode prints "listening" once its server is up.
        QVERIFY(first.waitForReadyRead(10000));
        QCOMPARE(first.readLine().trimmed(), QByteArray("listening"));

        AppUrlRouter router;
        Received received;
        record(router, received, nullptr);
        UrlHandoffServer server(router, group);
        // A live first instance makes start() report anotherInstanceRuns rather than take the
        // socket.
        QCOMPARE(server.start(), UrlHandoffServer::StartResult::anotherInstanceRuns);

        first.kill();
        QVERIFY(first.waitForFinished());
        // Killed without cleanup, the first instance leaves its socket file behind; start() must
        // replace it.
        QVERIFY(QFileInfo::exists(server.socketPath()));
        QCOMPARE(server.start(), UrlHandoffServer::StartResult::listening);
        QCOMPARE(runPeer({group, QStringLiteral("forward"), marker}), 0);
        QTRY_COMPARE(received.opened, QStringList{marker});
    }
};

QTEST_GUILESS_MAIN(TestUrlHandoff)
#include "TestUrlHandoff.moc"

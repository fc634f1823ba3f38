#include "foundation/base/ReportableError.h"
#include "platform/AppUrl.h"
#include "platform/ContainingAppLauncher.h"
#include "platform/UrlHandoffClient.h"
#include "support/FakeContainingApp.h"
#include "support/ManualClock.h"
#include "support/RunSync.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velbrook;
using namespace velbrook::test;

namespace {

struct Report {
    QString operation;
    int code = -1;
};

ContainingAppLauncher launcherFor(const FakeContainingApp &app, QList<Report> &reports,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(20),
                                  const Clock &clock = Clock::system())
{
    return ContainingAppLauncher(
        app.ownPath(),
        [&reports](const std::exception &error, const QString &operation) {
            const auto *reportable = dynamic_cast<const ReportableError *>(&error);
            reports.append({operation, reportable ? reportable->reportedCode() : -1});
        },
        app.socketPath(), timeout, clock);
}

// The log line of a failed hand-off with this outcome.
QByteArray handoffFailure(UrlHandoffClient::Outcome outcome, const char *meaning)
{
    return QStringLiteral("Containing app handoff failed: UrlHandoff (%1): %2")
        .arg(int(outcome))
        .arg(QLatin1String(meaning))
        .toUtf8();
}

// A hung app: its socket listens, but its queue of connections is full and it takes
// none, so a connection attempt waits. Once it goes, the attempt finds nobody.
class HungApp {
public:
    explicit HungApp(const QString &socketPath) : m_path(QFile::encodeName(socketPath))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));
        const auto *name = reinterpret_cast<const sockaddr *>(&address);
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(m_listener, name, sizeof(address)) != 0 || ::listen(m_listener, 0) != 0) {
            qFatal("the hung app could not listen");
        }
        for (;;) {
            const int waiting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            m_waiting.append(waiting);
            if (::connect(waiting, name, sizeof(address)) != 0) {
                if (errno != EAGAIN) {
                    qFatal("the hung app's queue did not fill");
                }
                break;
            }
        }
    }
    ~HungApp() { goAway(); }

    void goAway()
    {
        for (const int fd : std::as_const(m_waiting)) {
            ::close(fd);
        }
        m_waiting.clear();
        if (m_listener >= 0) {
            ::close(std::exchange(m_listener, -1));
            ::unlink(m_path.constData());
        }
    }

private:
    QByteArray m_path;
    int m_listener = -1;
    QList<int> m_waiting;
};

bool open(const ContainingAppLauncher &launcher, const QUrl &url)
{
    return runSync(launcher.open(url), std::chrono::seconds(60));
}

} // namespace

class TestContainingAppLauncher : public QObject {
    Q_OBJECT

private slots:
    // No app runs: the app beside the share tool starts with no argument and takes the URL
    // from its socket, as it would take it from any later process.
    void startsTheAppBesideItAndHandsItTheUrl_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("upload") << QUrl(
            QStringLiteral("velbrook-mac://upload?id=6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        QTest::newRow("spaces, ampersands and quotes") << QUrl(
            QStringLiteral("velbrook-mac://reauth?accountID=a b&c=\"d\" 'e';$(touch f)&provider=google"));
        QUrl fromParts;
        fromParts.setScheme(QStringLiteral("velbrook-mac"));
        fromParts.setHost(QStringLiteral("reauth"));
        fromParts.setQuery(QStringLiteral("accountID=a%20b%26c%3Dd%2Be%23f&provider=apple"),
                           QUrl::StrictMode);
        QTest::newRow("encoded delimiters") << fromParts;
    }
    void startsTheAppBesideItAndHandsItTheUrl()
    {
        QFETCH(QUrl, url);
        FakeContainingApp app;
        app.installTaker(QStringLiteral(URL_HANDOFF_PEER));
        QList<Report> reports;
        const ContainingAppLauncher launcher = launcherFor(app, reports);
        QCOMPARE(launcher.appPath(), app.appPath());

        QVERIFY(open(launcher, url));

        // True only once the app had it: it printed the URL before it answered.
        QVERIFY(app.takenRequest().has_value());
        QCOMPARE(app.arguments(), std::optional<QStringList>(QStringList()));
        // The app reads the URL as outside text: it must come back as the same URL.
        const std::optional<AppUrl> read = AppUrl::parse(*app.takenRequest());
        QVERIFY(read.has_value());
        QCOMPARE(read->url(), url);
        QVERIFY(reports.isEmpty());
    }

    // One bound for the whole hand-off, the start of an app included: a started app gets
    // what is left of it, and none is started once it is spent. A hung app holds the first
    // attempt while the clock runs the bound down, then goes away. The wall clock, set
    // meanwhile, changes nothing: the bound is time that passed.
    void theWholeHandOffHasOneBound_data()
    {
        QTest::addColumn<int>("spentMs");
        QTest::addColumn<int>("wallStepSeconds");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("opened");
        QTest::newRow("half of it left") << 10'000 << 0 << true << true;
        // Too short for any app to come up: one given a fresh bound would take the URL.
        QTest::newRow("a millisecond left") << 19'999 << 0 << true << false;
        QTest::newRow("all of it spent") << 20'000 << 0 << false << false;
        QTest::newRow("half of it left, the wall clock set a day ahead") << 10'000 << 86'400 << true << true;
        QTest::newRow("a millisecond left, the wall clock set an hour back")
            << 19'999 << -3'600 << true << false;
        QTest::newRow("all of it spent, the wall clock set an hour back")
            << 20'000 << -3'600 << false << false;
    }
    void theWholeHandOffHasOneBound()
    {
        QFETCH(int, spentMs);
        QFETCH(int, wallStepSeconds);
        QFETCH(bool, started);
        QFETCH(bool, opened);
        FakeContainingApp app;
        app.installTaker(QStringLiteral(URL_HANDOFF_PEER));
        HungApp hung(app.socketPath());
        test::ManualClock clock;
        QList<Report> reports;
        const ContainingAppLauncher launcher = launcherFor(app, reports, std::chrono::seconds(20), clock);

        auto opening = launcher.open(QUrl(QStringLiteral("velbrook-mac://signin")));
        clock.advanceMilliseconds(spentMs);
        clock.set(clock.now().addSecs(wallStepSeconds));
        hung.goAway();
        if (!opened) {
            QTest::ignoreMessage(QtCriticalMsg, handoffFailure(UrlHandoffClient::Outcome::unreachable,
                                                               "no app was listening on the hand-off socket")
                                                    .constData());
        }
        QCOMPARE(runSync(std::move(opening), std::chrono::seconds(60)), opened);
        QCOMPARE(reports.size(), opened ? 0 : 1);
        if (!opened) {
            // A started app comes up all the same: asked to show itself, it takes that and
            // ends. None answers when none was started.
            const auto wait = started ? std::chrono::seconds(20) : std::chrono::seconds(1);
            QCOMPARE(UrlHandoffClient(app.socketPath()).show(wait), started);
        }
        const QString taken = opened ? QStringLiteral("velbrook-mac://signin") : QStringLiteral("show");
        QCOMPARE(app.takenRequest(), started ? std::optional<QString>(taken) : std::nullopt);
        QCOMPARE(app.arguments().has_value(), started);
    }

    // An app that runs but does not take the URL (busy, hung): false within the bound,
    // and no second app is started.
    void aRunningAppThatNeverAnswersIsNotAnOpen_data()
    {
        QTest::addColumn<bool>("hangsUp");
        QTest::newRow("reads and stays silent") << false;
        QTest::newRow("reads and hangs up") << true;
    }
    void aRunningAppThatNeverAnswersIsNotAnOpen()
    {
        QFETCH(bool, hangsUp);
        FakeContainingApp app;
        QLocalServer standIn;
        QVERIFY(standIn.listen(app.socketPath()));
        QByteArray received;
        QObject::connect(&standIn, &QLocalServer::newConnection, &standIn, [&] {
            QLocalSocket *socket = standIn.nextPendingConnection();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [&, socket] {
                received += socket->readAll();
                if (hangsUp) {
                    socket->disconnectFromServer();
                }
            });
        });
        QList<Report> reports;
        const ContainingAppLauncher launcher = launcherFor(app, reports, std::chrono::milliseconds(1500));

        QTest::ignoreMessage(QtCriticalMsg, handoffFailure(UrlHandoffClient::Outcome::unanswered,
                                                           "the app did not answer in time")
                                                .constData());
        QVERIFY(!open(launcher, QUrl(QStringLiteral("velbrook-mac://signin"))));

        QVERIFY(received.endsWith("velbrook-mac://signin"));
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().operation, QStringLiteral("finder_handoff"));
        QVERIFY(!app.arguments().has_value());
    }

    // Started, the app never comes up on its socket (it hands over to a hung app, or fails).
    void anAppThatStartsButNeverListensIsNotAnOpen()
    {
        FakeContainingApp app;
        QList<Report> reports;
        const ContainingAppLauncher launcher = launcherFor(app, reports, std::chrono::milliseconds(1500));

        QTest::ignoreMessage(QtCriticalMsg, handoffFailure(UrlHandoffClient::Outcome::unreachable,
                                                           "no app was listening on the hand-off socket")
                                                .constData());
        QVERIFY(!open(launcher, QUrl(QStringLiteral("velbrook-mac://signin"))));
        QTRY_COMPARE(app.arguments(), std::optional<QStringList>(QStringList()));
        QCOMPARE(reports.size(), 1);
    }

    void refusesAnAppItCannotFindOrRun_data()
    {
        QTest::addColumn<QString>("app"); // "missing", "folder", or the mode of a file
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("reported");

        QTest::newRow("missing") << "missing" << QByteArray() << false;
        QTest::newRow("a folder") << "folder" << QByteArray() << false;
        QTest::newRow("without execute permission") << "0644" << FakeContainingApp::recorderScript() << false;
        // Passes the checks but the system refuses to run it: a failure of this run.
        QTest::newRow("not a program") << "0755"
                                       << QByteArray("\x7f"
                                                     "ELF broken\n")
                                       << true;
    }

    void refusesAnAppItCannotFindOrRun()
    {
        QFETCH(QString, app);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, reported);
        FakeContainingApp fake;
        if (app == QStringLiteral("missing")) {
            fake.remove();
        } else if (app == QStringLiteral("folder")) {
            fake.remove();
            QVERIFY(QDir().mkdir(fake.appPath()));
        } else {
            fake.install(bytes, mode_t(app.toInt(nullptr, 8)));
        }
        QList<Report> reports;
        const ContainingAppLauncher launcher = launcherFor(fake, reports);

        if (reported) {
            QTest::ignoreMessage(QtCriticalMsg,
                                 "Containing app handoff failed: QProcess (0): the app could not be started");
        } else {
            QTest::ignoreMessage(
                QtCriticalMsg,
                qPrintable(QStringLiteral("Cannot locate containing app from extension bundle ") +
                           fake.ownPath()));
        }
        QVERIFY(!open(launcher, QUrl(QStringLiteral("velbrook-mac://signin"))));

        QCOMPARE(reports.size(), reported ? 1 : 0);
        if (reported) {
            QCOMPARE(reports.first().operation, QStringLiteral("finder_handoff"));
            QCOMPARE(reports.first().code, int(QProcess::FailedToStart));
        }
        QVERIFY(!fake.arguments());
    }
};

QTEST_GUILESS_MAIN(TestContainingAppLauncher)
#include "TestContainingAppLauncher.moc"

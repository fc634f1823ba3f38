#include "ShellRig.h"

#include "foundation/base/VelbrookConfiguration.h"
#include "platform/UrlHandoffServer.h"
#include "support/PrivateBus.h"
#include "support/RuntimeFolder.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

using namespace velbrook;
using namespace velbrook::test;

namespace {

const QString uploadURL = QStringLiteral("velbrook-mac://upload?id=3F2504E0-4F89-11D3-9A0C-0305E82C3301");

// Runs `velbrook` without blocking this process's event loop, which may have to serve it.
// Its exit code, or -1 when it crashed or ran too long.
int runVelbrook(const QStringList &arguments)
{
    QProcess velbrook;
    velbrook.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    QObject::connect(&velbrook, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    velbrook.start(QStringLiteral(VELBROOK_EXECUTABLE), arguments);
    loop.exec();
    if (velbrook.state() != QProcess::NotRunning || velbrook.exitStatus() != QProcess::NormalExit) {
        velbrook.kill();
        velbrook.waitForFinished();
        return -1;
    }
    return velbrook.exitCode();
}

// Starts the real app; true once its hand-off socket is in place.
bool startRunningApp(QProcess &app)
{
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(VELBROOK_EXECUTABLE), QStringList{});
    const QString socket = UrlHandoffServer::socketPathFor(VelbrookConfiguration::appGroupIdentifier());
    return QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 30000);
}

} // namespace

// The app's own executable beside a running app: the first one is this test's composition
// on the service doubles (so the test can see its window), or a real `velbrook` process.
class TestVelbrookProcess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
    }

    // A runtime folder of its own for every test: the hand-off lock and socket live there.
    void init()
    {
        m_runtime = std::make_unique<RuntimeFolder>();
        m_previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime->path().toLocal8Bit());
    }

    void cleanup()
    {
        qputenv("XDG_RUNTIME_DIR", m_previousRuntime);
        m_runtime.reset();
    }

    void aLaterProcessHandsItsURLToTheRunningApp()
    {
        ShellRig rig(false);
        UrlHandoffServer handoff(rig.router, VelbrookConfiguration::appGroupIdentifier());
        QCOMPARE(handoff.start(), UrlHandoffServer::StartResult::listening);
        QVERIFY(rig.showStarted());
        rig.window().close();

        QCOMPARE(runVelbrook({uploadURL}), 0);
        QTRY_VERIFY(rig.showsDeliveries());
        QVERIFY(rig.window().isVisible());
    }

    void aURLHandedOverBeforeTheStartIsHandledAfterIt()
    {
        ShellRig rig(false);
        UrlHandoffServer handoff(rig.router, VelbrookConfiguration::appGroupIdentifier());
        QCOMPARE(handoff.start(), UrlHandoffServer::StartResult::listening);
        QSignalSpy arrived(&rig.router, &AppUrlRouter::urlOpened);

        QCOMPARE(runVelbrook({uploadURL}), 0);
        QTRY_COMPARE(arrived.size(), 1);
        QVERIFY(rig.routes.isEmpty());

        QVERIFY(rig.showStarted());
        QTRY_VERIFY(rig.showsDeliveries());
    }

    // A plain second start (the menu, a file manager's "Open Velbrook") brings the window
    // back on the page it showed, as the tray's "Open Velbrook" does: no page changes.
    void aSecondStartWithoutAURLKeepsThePage()
    {
        ShellRig rig(false);
        UrlHandoffServer handoff(rig.router, VelbrookConfiguration::appGroupIdentifier());
        QCOMPARE(handoff.start(), UrlHandoffServer::StartResult::listening);
        QVERIFY(rig.showStarted());
        rig.model().setRequestedRoute(AppRequestedRoute::deliveries);
        QTRY_VERIFY(rig.showsDeliveries());
        rig.window().close();
        const qsizetype routes = rig.routes.size();

        QCOMPARE(runVelbrook({}), 0);
        QTRY_VERIFY(rig.window().isVisible());
        QVERIFY(rig.showsDeliveries());
        QCOMPARE(rig.routes.size(), routes);
    }

    void velbrookBesideARunningVelbrookExitsZero()
    {
        TemporaryContainer container;
        QProcess first;
        QVERIFY(startRunningApp(first));

        // Without a URL it brings the running app's window forward; with one it hands it over.
        QCOMPARE(runVelbrook({}), 0);
        QCOMPARE(runVelbrook({QStringLiteral("--ignored"), uploadURL}), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(30000));
    }

    // Ended by a signal (logout, `kill`, Ctrl-C), the app ends as through Quit: exit 0, and
    // its hand-off socket and lock are gone, so the next start finds nothing of it.
    void aSignalEndsTheAppAsQuitDoes_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void aSignalEndsTheAppAsQuitDoes()
    {
        QFETCH(int, signalNumber);
        TemporaryContainer container;
        QProcess app;
        QVERIFY(startRunningApp(app));
        // Up and answering, so the handlers are in place.
        QCOMPARE(runVelbrook({}), 0);

        QCOMPARE(app.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(app.processId()), signalNumber), 0);
        QVERIFY(app.waitForFinished(30000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(QDir(m_runtime->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList());
    }

    void aHandOverThatCannotBeDeliveredExitsOne()
    {
        AppUrlRouter router;
        UrlHandoffServer handoff(router, VelbrookConfiguration::appGroupIdentifier());
        QCOMPARE(handoff.start(), UrlHandoffServer::StartResult::listening);
        // The lock stays taken, but nobody answers at the address any more.
        QLocalServer::removeServer(handoff.socketPath());
        QCOMPARE(runVelbrook({uploadURL}), 1);
    }

private:
    std::unique_ptr<RuntimeFolder> m_runtime;
    QByteArray m_previousRuntime;
};

QTEST_MAIN(TestVelbrookProcess)
#include "TestVelbrookProcess.moc"

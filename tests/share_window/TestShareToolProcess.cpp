#include "support/FakeContainingApp.h"
#include "support/TemporaryContainer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace velbrook::test;

namespace {

// velbrook-share as installed, beside a fake app that records how it was started, on an
// empty container (no accounts), with one 12-byte file in its working folder. The copy
// of the program has a driver linked in that acts as the user (ShareToolDriver.cpp).
struct ShareToolRun {
    FakeContainingApp app;
    // The app group whose hand-off socket the fake app's taker listens on.
    TemporaryContainer container{QJsonObject{{QStringLiteral("VelbrookAppGroup"), QStringLiteral("fake")}}};
    QTemporaryDir work;
    QProcess process;
    // A file the program reads slowly (ShareToolDriver.cpp).
    QString slowSource;

    ShareToolRun()
    {
        const QByteArray from = QFile::encodeName(QStringLiteral(SHARE_TOOL_DRIVEN));
        const QByteArray to = QFile::encodeName(app.ownPath());
        if (::link(from.constData(), to.constData()) != 0 &&
            !QFile::copy(QString::fromUtf8(from), app.ownPath())) {
            qFatal("could not place the share tool");
        }
        writeFile(QStringLiteral("Take 1.wav"), QByteArray(12, 'a'));
    }

    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(work.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            qFatal("could not write a shared file");
        }
    }

    // Runs the program with these arguments and user steps until it exits.
    bool run(const QStringList &arguments, const QString &steps)
    {
        start(process, arguments, steps);
        return process.waitForFinished(60000);
    }

    // Starts another run of the program, beside any other.
    void start(QProcess &run, const QStringList &arguments, const QString &steps) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELBROOK_SHARE_DRIVER"), steps);
        if (!slowSource.isEmpty()) {
            environment.insert(QStringLiteral("VELBROOK_SHARE_SLOW_SOURCE"), slowSource);
        }
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QFileInfo(app.appPath()).absolutePath());
        run.setProcessEnvironment(environment);
        // What the program says on stderr (a sanitizer's report among it) shows in the test's log.
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.setWorkingDirectory(work.path());
        run.setProgram(app.ownPath());
        run.setArguments(arguments);
        run.start();
    }

    // Share folders and lock files alike.
    QSet<QString> leftInShares() const
    {
        const QStringList names = QDir(container.containerPath() + QStringLiteral("/IncomingShares"))
                                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        return QSet<QString>(names.begin(), names.end());
    }

    // The share folders, once `count` of them hold their copy.
    QStringList shareFoldersOnceCopied(qsizetype count) const
    {
        const QString root = container.containerPath() + QStringLiteral("/IncomingShares/");
        QStringList copied;
        for (const QString &name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (!QDir(root + name).entryList(QDir::Files).isEmpty()) {
                copied.append(name);
            }
        }
        return copied.size() == count ? copied : QStringList();
    }

    // The bytes in the copies of all shares so far.
    qint64 copiedBytes() const
    {
        const QString root = container.containerPath() + QStringLiteral("/IncomingShares/");
        qint64 bytes = 0;
        for (const QString &name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QFileInfo &copy : QDir(root + name).entryInfoList(QDir::Files)) {
                bytes += copy.size();
            }
        }
        return bytes;
    }
};

} // namespace

class TestShareToolProcess : public QObject {
    Q_OBJECT

private slots:
    void openVelbrookHandsSignInToTheApp()
    {
        ShareToolRun tool;
        tool.app.installTaker(QStringLiteral(URL_HANDOFF_PEER));

        QVERIFY(tool.run({QStringLiteral("Take 1.wav")}, QStringLiteral("click:openAppButton")));

        QCOMPARE(tool.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.process.exitCode(), 0);
        // Started without an argument, the app took the URL from its socket before the tool ended.
        QCOMPARE(tool.app.arguments(), std::optional<QStringList>(QStringList()));
        QCOMPARE(tool.app.takenRequest(), std::optional<QString>(QStringLiteral("velbrook-mac://signin")));
        // The files are given up: the user shares them again once signed in.
        QCOMPARE(tool.leftInShares(), QSet<QString>());
    }

    void escapeCancels()
    {
        ShareToolRun tool;

        QVERIFY(tool.run({QStringLiteral("--"), QStringLiteral("Take 1.wav")},
                         QStringLiteral("wait:openAppButton;key:Escape")));

        QCOMPARE(tool.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.process.exitCode(), 1);
        QCOMPARE(tool.leftInShares(), QSet<QString>());
        QVERIFY(!tool.app.arguments().has_value());
    }

    // Killed while its share is open, a share tool cleans nothing up; the next start
    // does, and leaves the share of a tool still running beside it alone.
    void theNextStartRemovesWhatAKilledShareLeft()
    {
        ShareToolRun tool;
        const QStringList files{QStringLiteral("Take 1.wav")};
        const QString setUpPage = QStringLiteral("wait:openAppButton");
        QProcess running;
        tool.start(running, files, setUpPage);
        QTRY_VERIFY_WITH_TIMEOUT(!tool.shareFoldersOnceCopied(1).isEmpty(), 30000);
        const QString runningShare = tool.shareFoldersOnceCopied(1).constFirst();
        QProcess killed;
        tool.start(killed, files, setUpPage);
        QTRY_VERIFY_WITH_TIMEOUT(!tool.shareFoldersOnceCopied(2).isEmpty(), 30000);
        QStringList killedShares = tool.shareFoldersOnceCopied(2);
        killedShares.removeOne(runningShare);
        QCOMPARE(killedShares.size(), 1);
        const QString killedShare = killedShares.constFirst();
        killed.kill();
        QVERIFY(killed.waitForFinished(10000));
        const auto lockOf = [](const QString &share) { return u'.' + share + QStringLiteral(".lock"); };
        QCOMPARE(tool.leftInShares(),
                 (QSet<QString>{lockOf(killedShare), lockOf(runningShare), killedShare, runningShare}));

        tool.app.installTaker(QStringLiteral(URL_HANDOFF_PEER));
        QVERIFY(tool.run(files, QStringLiteral("click:openAppButton")));

        QCOMPARE(tool.process.exitCode(), 0);
        QCOMPARE(tool.leftInShares(), (QSet<QString>{lockOf(runningShare), runningShare}));
        running.kill();
        QVERIFY(running.waitForFinished(10000));
    }

    // A logout, `kill` or Ctrl-C ends a share as its Cancel does: the copy goes with it.
    void aSignalEndsTheShareAsCancelDoes_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void aSignalEndsTheShareAsCancelDoes()
    {
        QFETCH(int, signalNumber);
        ShareToolRun tool;
        tool.start(tool.process, {QStringLiteral("Take 1.wav")}, QStringLiteral("wait:openAppButton"));
        // The tool watches for signals before it makes its share folder.
        QTRY_VERIFY_WITH_TIMEOUT(!tool.shareFoldersOnceCopied(1).isEmpty(), 30000);

        // Still running (the poll above would have reaped it had it ended): its id is its own.
        QCOMPARE(tool.process.state(), QProcess::Running);
        ::kill(pid_t(tool.process.processId()), signalNumber);
        QVERIFY(tool.process.waitForFinished(30000));

        QCOMPARE(tool.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.process.exitCode(), 1);
        QCOMPARE(tool.leftInShares(), QSet<QString>());
        QVERIFY(!tool.app.arguments().has_value());
    }

    // A signal during the copy of a large file from a slow source ends the tool at once:
    // the copy stops, and neither the file nor its folder outlives the tool.
    void aSignalDuringACopyEndsTheToolAtOnce()
    {
        ShareToolRun tool;
        const QString name = QStringLiteral("Long take.wav");
        tool.writeFile(name, QByteArray(200 * 1'048'576, 'a'));
        tool.slowSource = tool.work.filePath(name);
        tool.start(tool.process, {name}, QString());
        // At 25 ms a mebibyte the whole copy takes five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(tool.copiedBytes() > 0, 30000);
        QVERIFY(tool.copiedBytes() < 200 * 1'048'576);

        QCOMPARE(tool.process.state(), QProcess::Running);
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ::kill(pid_t(tool.process.processId()), SIGTERM);
        QVERIFY(tool.process.waitForFinished(30000));
        const qint64 took = sinceSignal.elapsed();

        QVERIFY2(took < 500, qPrintable(QStringLiteral("the tool ended %1 ms after the signal").arg(took)));
        QCOMPARE(tool.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.process.exitCode(), 1);
        QCOMPARE(tool.leftInShares(), QSet<QString>());
    }

    void qtOptionsAreFiles()
    {
        ShareToolRun tool;
        tool.writeFile(QStringLiteral("-platform"), "not a session file");

        // Were "-platform" Qt's, Qt would look for a platform called "Take 1.wav" and abort.
        QVERIFY(tool.run({QStringLiteral("-platform"), QStringLiteral("Take 1.wav")},
                         QStringLiteral("wait:failureMessage;print:failureMessage;key:Escape")));

        QCOMPARE(tool.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.process.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(tool.process.readAllStandardOutput()),
                 QStringLiteral("-platform is not a supported session file.\n"));
        QCOMPARE(tool.leftInShares(), QSet<QString>());
    }
};

QTEST_GUILESS_MAIN(TestShareToolProcess)
#include "TestShareToolProcess.moc"

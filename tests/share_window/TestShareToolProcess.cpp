#include "support/FakeContainingApp.h"
#include "support/TemporaryContainer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELBROOK_SHARE_DRIVER"), steps);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QFileInfo(app.appPath()).absolutePath());
        process.setProcessEnvironment(environment);
        // What the program says on stderr (a sanitizer's report among it) shows in the test's log.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setWorkingDirectory(work.path());
        process.setProgram(app.ownPath());
        process.setArguments(arguments);
        process.start();
        return process.waitForFinished(60000);
    }

    QStringList leftInShares() const
    {
        return QDir(container.containerPath() + QStringLiteral("/IncomingShares"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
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
        QCOMPARE(tool.leftInShares(), QStringList());
    }

    void escapeCancels()
    {
        ShareToolRun tool;

        QVERIFY(tool.run({QStringLiteral("--"), QStringLiteral("Take 1.wav")},
                         QStringLiteral("wait:openAppButton;key:Escape")));

        QCOMPARE(tool.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.process.exitCode(), 1);
        QCOMPARE(tool.leftInShares(), QStringList());
        QVERIFY(!tool.app.arguments().has_value());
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
        QCOMPARE(tool.leftInShares(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestShareToolProcess)
#include "TestShareToolProcess.moc"

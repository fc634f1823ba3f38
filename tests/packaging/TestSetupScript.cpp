#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Truncates any existing file and stops the whole run on a failed open or short write. The
// owner-only rwx mode lets the file run directly through its shebang line.
void writeProgram(const QString &path, const QByteArray &script)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script) != script.size()) {
        qFatal("could not write a program");
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// scripts/setup.sh with the package tools replaced by stand-ins.
class TestSetupScript : public QObject {
    Q_OBJECT

private slots:
    // A machine that lacks one package: an install that takes a few seconds and reports its
    // progress as apt does.
    void saysWhatItInstallsAndHowFarAndKeepsItsLogOnlyOnFailure_data()
    {
        QTest::addColumn<int>("aptResult");
        QTest::newRow("install succeeds") << 0;
        QTest::newRow("install fails") << 100;
    }

    void saysWhatItInstallsAndHowFarAndKeepsItsLogOnlyOnFailure()
    {
        QFETCH(int, aptResult);
        QTemporaryDir scratch;
        const QString bin = scratch.filePath(QStringLiteral("bin"));
        const QString temporary = scratch.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(temporary));
        // The loop leaves the last argument, the package name, in $last. xdg-utils is reported as
        // not installed (exit 1), and every other package prints "install ok installed", so
        // exactly one package is missing.
        writeProgram(bin + QStringLiteral("/dpkg-query"),
                     "#!/bin/sh\n"
                     "for last; do :; done\n"
                     "[ \"$last\" = xdg-utils ] && exit 1\n"
                     "printf 'install ok installed'\n");
        // "sudo -v" succeeds without asking for a password; any other call runs its arguments
        // directly as the test user.
        writeProgram(bin + QStringLiteral("/sudo"), "#!/bin/sh\n[ \"$1\" = -v ] && exit 0\nexec \"$@\"\n");
        // "update" succeeds silently, and a simulation (-s) lists two Inst lines, which the script
        // reports as "2 packages". Any other call is the install: three pmstatus lines one second
        // apart, an error line on stderr, then the row's exit code. The error line is written in
        // both rows, but only the failing row checks it.
        writeProgram(bin + QStringLiteral("/apt-get"),
                     "#!/bin/bash\n"
                     "case \" $* \" in\n"
                     "  *' update '*) exit 0 ;;\n"
                     "  *' -s '*) printf 'Inst xdg-utils\\nInst libfile-mimeinfo-perl\\n'; exit 0 ;;\n"
                     "esac\n"
                     "for percent in 10.0 40.5 70.0; do\n"
                     "  echo \"pmstatus:xdg-utils:$percent:Unpacking xdg-utils\"\n"
                     "  sleep 1\n"
                     "done\n"
                     "echo 'E: the stand-in failed' >&2\n"
                     "exit $VELBROOK_TEST_APT_RESULT\n");

        QProcess setup;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), bin + u':' + environment.value(QStringLiteral("PATH")));
        // Puts the script's temporary files where the test counts log files afterwards.
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        environment.insert(QStringLiteral("VELBROOK_SETUP_PROGRESS_SECONDS"), QStringLiteral("1"));
        environment.insert(QStringLiteral("VELBROOK_TEST_APT_RESULT"), QString::number(aptResult));
        setup.setProcessEnvironment(environment);
        setup.start(QStringLiteral("bash"),
                    {qEnvironmentVariable("VELBROOK_SOURCE_DIR") + QStringLiteral("/scripts/setup.sh")});
        QVERIFY(setup.waitForFinished(60000));
        const QString out = QString::fromUtf8(setup.readAllStandardOutput());
        const QString err = QString::fromUtf8(setup.readAllStandardError());

        QVERIFY2(out.contains(QStringLiteral("setup: installing xdg-utils\n")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("setup: 2 packages to download and install")), qPrintable(out));
        // apt's own progress, passed on while it works.
        QVERIFY2(out.contains(QRegularExpression(QStringLiteral("setup: installing, (10|40|70)% \\(Unpacking xdg-utils\\), \\d+ s\\n"))),
                 qPrintable(out));

        const QStringList logs = QDir(temporary).entryList({QStringLiteral("velbrook-setup.*")}, QDir::Files);
        // Success must leave no log. Failure must exit 1 even though apt exits 100, leave exactly
        // one log, and name that log's path and apt's error line on stderr.
        if (aptResult == 0) {
            QCOMPARE(setup.exitCode(), 0);
            QCOMPARE(logs, QStringList());
        } else {
            QCOMPARE(setup.exitCode(), 1);
            QCOMPARE(logs.size(), 1);
            const QString log = QDir(temporary).filePath(logs.constFirst());
            QVERIFY2(err.contains(QStringLiteral("its whole output is in ") + log), qPrintable(err));
            QVERIFY2(err.contains(QStringLiteral("E: the stand-in failed")), qPrintable(err));
        }
    }

    // npm runs on the machine's Node: a Node without it is its owner's to complete, whether
    // it runs the peer itself, is too old, or has a Node for the peer beside it.
    void aNodeWithoutNpmStopsWithOneLineAskingForItsNpm_data()
    {
        QTest::addColumn<QByteArray>("nodeVersion");
        QTest::addColumn<bool>("runsPeer");
        QTest::addColumn<bool>("peerNode");
        QTest::newRow("Node runs the peer") << QByteArray("v20.19.5") << true << false;
        QTest::newRow("Node too old") << QByteArray("v18.19.0") << false << false;
        QTest::newRow("Node too old, the peer's in tests/peer/node")
            << QByteArray("v18.19.0") << false << true;
    }

    void aNodeWithoutNpmStopsWithOneLineAskingForItsNpm()
    {
        QFETCH(QByteArray, nodeVersion);
        QFETCH(bool, runsPeer);
        QFETCH(bool, peerNode);
        QTemporaryDir scratch;
        // A copy of the script, so the peer's packages are missing whatever the source tree has.
        const QString tree = scratch.filePath(QStringLiteral("tree"));
        const QString bin = scratch.filePath(QStringLiteral("bin"));
        const QString temporary = scratch.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(tree + QStringLiteral("/scripts")) && QDir().mkpath(bin) &&
                QDir().mkpath(temporary));
        QVERIFY(QFile::copy(qEnvironmentVariable("VELBROOK_SOURCE_DIR") + QStringLiteral("/scripts/setup.sh"),
                            tree + QStringLiteral("/scripts/setup.sh")));
        // This row adds a second node, inside the copied tree, that exits 0 for any call.
        if (peerNode) {
            const QString peerBin = tree + QStringLiteral("/tests/peer/node/node_modules/.bin");
            QVERIFY(QDir().mkpath(peerBin));
            writeProgram(peerBin + QStringLiteral("/node"), "#!/bin/sh\nexit 0\n");
        }
        // Only what the script runs on the way is on PATH: the machine's own npm stays out of sight.
        const QStringList tools{QStringLiteral("dirname"), QStringLiteral("grep"), QStringLiteral("mktemp"),
                                QStringLiteral("tail"), QStringLiteral("sleep")};
        // Each tool is symlinked from its location on the machine. A missing tool fails the row,
        // and the failure message names the tool.
        for (const QString &tool : tools) {
            const QString found = QStandardPaths::findExecutable(tool);
            QVERIFY2(!found.isEmpty() && QFile::link(found, bin + u'/' + tool), qPrintable(tool));
        }
        writeProgram(bin + QStringLiteral("/dpkg-query"), "#!/bin/sh\nprintf 'install ok installed'\n");
        const QByteArray peerCheck = runsPeer ? "exit 0\n" : "exit 1\n";
        // For v18.19.0 this writes a script that echoes v18.19.0 and exits 0 when asked for
        // --version, and otherwise runs peerCheck.
        writeProgram(bin + QStringLiteral("/node"),
                     "#!/bin/sh\n[ \"$1\" = --version ] && echo " + nodeVersion + " && exit 0\n" + peerCheck);

        QProcess setup;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // PATH holds only bin, so no npm can be found.
        environment.insert(QStringLiteral("PATH"), bin);
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        setup.setProcessEnvironment(environment);
        // bash is found by its full path, since the PATH set above no longer contains it.
        setup.start(QStandardPaths::findExecutable(QStringLiteral("bash")),
                    {tree + QStringLiteral("/scripts/setup.sh"), QStringLiteral("--tests")});
        QVERIFY(setup.waitForFinished(60000));
        const QString err = QString::fromUtf8(setup.readAllStandardError());

        // All three rows expect the same result: exit 1 and exactly one line on stderr naming the
        // Node version.
        QCOMPARE(setup.exitCode(), 1);
        QCOMPARE(err,
                 QStringLiteral("setup: Node.js ") + QString::fromLatin1(nodeVersion) +
                     QStringLiteral(" is installed without npm; install its npm, then run this again\n"));
        // No installer ran, so none left a log.
        QCOMPARE(QDir(temporary).entryList({QStringLiteral("velbrook-setup.*")}, QDir::Files), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSetupScript)
#include "TestSetupScript.moc"

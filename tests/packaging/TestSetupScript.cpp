#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeProgram(const QString &path, const QByteArray &script)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script) != script.size()) {
        qFatal("could not write a program");
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// scripts/setup.sh on a machine that lacks one package, with the package tools replaced by
// stand-ins: an install that takes a few seconds and reports its progress as apt does.
class TestSetupScript : public QObject {
    Q_OBJECT

private slots:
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
        writeProgram(bin + QStringLiteral("/dpkg-query"),
                     "#!/bin/sh\n"
                     "for last; do :; done\n"
                     "[ \"$last\" = xdg-utils ] && exit 1\n"
                     "printf 'install ok installed'\n");
        writeProgram(bin + QStringLiteral("/sudo"), "#!/bin/sh\n[ \"$1\" = -v ] && exit 0\nexec \"$@\"\n");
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
};

QTEST_GUILESS_MAIN(TestSetupScript)
#include "TestSetupScript.moc"

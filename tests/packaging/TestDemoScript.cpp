#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeProgram(const QString &path, const QByteArray &script)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script) != script.size()) {
        qFatal("could not write a program");
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Only against a hang: every wait ends on what it waits for.
constexpr int guard = 60000;

bool running(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

// A program of Qt's own that asks Qt for the runtime folder, as the app does for its
// hand-off socket.
QString qtPaths()
{
    return QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/qtpaths");
}

// Starts `process` as the next process made, with the id `pid`, which has just become
// free: the kernel gives out the id after the last one it gave (which root may set).
// Another process may take it first (the demo starts one every tenth of a second while it
// waits for a program to end), hence the tries, each once the id is free again.
bool startWithId(QProcess &process, qint64 pid)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (!QTest::qWaitFor([pid] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); },
                             guard)) {
            return false;
        }
        QFile last(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
        const QByteArray before = QByteArray::number(pid - 1);
        if (!last.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || last.write(before) != before.size()) {
            return false;
        }
        process.start();
        if (!process.waitForStarted(guard)) {
            return false;
        }
        if (process.processId() == pid) {
            return true;
        }
        process.kill();
        process.waitForFinished(guard);
    }
    return false;
}

// True once a signal has reached a process that blocks SIGTERM: it has ended, or has one
// waiting.
bool signalled(qint64 pid)
{
    const QByteArray status = contents(QStringLiteral("/proc/%1/status").arg(pid));
    return !status.contains("ShdPnd:\t0000000000000000") || status.contains("State:\tZ");
}

// scripts/demo.sh in a copy of the scripts folder, with stand-ins of what it builds and
// runs: build.sh only notes that it ran; the server prints what the real one prints first
// and waits; the app notes what it was given, what it finds on its bus and the runtime
// folder Qt gives it, notes a SIGTERM, and ends only when the test says so. Either ignores
// SIGTERM when the test notes it "stuck" before the start. The demo runs in a process group
// of its own, as in a terminal, where Ctrl-C reaches the whole group.
struct DemoRig {
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess demo;
    bool ownBus = false;

    DemoRig()
    {
        const QString source = qEnvironmentVariable("VELBROOK_SOURCE_DIR") + QStringLiteral("/scripts/");
        for (const char *script : {"demo.sh", "keyring-check.sh", "url-handler.sh"}) {
            const QString name = QString::fromLatin1(script);
            writeProgram(path(QStringLiteral("root/scripts/") + name), contents(source + name));
        }
        writeProgram(path(QStringLiteral("root/scripts/build.sh")),
                     "#!/bin/sh\ntouch '" + path(QStringLiteral("built")).toUtf8() + "'\n");
        const QByteArray notes = path(QStringLiteral("notes")).toUtf8();
        QDir().mkpath(QString::fromUtf8(notes));
        writeProgram(path(QStringLiteral("build/tools/devserver/velbrook-devserver")),
                     "#!/bin/bash\n"
                     "notes='" +
                         notes +
                         "'\n"
                         "printf '%s\\n' \"$@\" > \"$notes\"/server.arguments\n"
                         "echo $$ > \"$notes\"/server.pid\n"
                         "if [ -e \"$notes\"/server.stuck ]; then trap '' TERM; fi\n"
                         "echo '  storage  http://127.0.0.1:1' \n"
                         "echo 'ready http://127.0.0.1:1'\n"
                         "exec sleep 600\n");
        writeProgram(
            path(QStringLiteral("build/bin/velbrook")),
            "#!/bin/bash\n"
            "notes='" +
                notes +
                "'\n"
                "ending() { touch \"$notes\"/app.ending; while [ ! -e \"$notes\"/app.go ]; do sleep 0.05; "
                "done; exit 0; }\n"
                "if [ -e \"$notes\"/app.stuck ]; then trap '' TERM; else trap ending TERM; fi\n"
                "echo $$ > \"$notes\"/app.pid\n"
                "printf '%s' \"$VELBROOK_INFO_FILE\" > \"$notes\"/app.info-file\n"
                "qt='" +
                qtPaths().toUtf8() +
                "'\n"
                "if [ -x \"$qt\" ]; then \"$qt\" --paths RuntimeLocation > \"$notes\"/app.runtime; fi\n"
                "bash '" +
                path(QStringLiteral("root/scripts/keyring-check.sh")).toUtf8() +
                "' > \"$notes\"/app.keyring\n"
                "secrets() { gdbus call --session --dest org.freedesktop.DBus --object-path / \\\n"
                "  --method org.freedesktop.DBus.GetConnectionUnixProcessID \"$1\" | sed -n 's/^(uint32 "
                "\\([0-9]*\\),)$/\\1/p'; }\n"
                "{ secrets org.freedesktop.DBus; secrets org.freedesktop.secrets; } > "
                "\"$notes\"/app.bus-pids\n"
                "touch \"$notes\"/app.started\n"
                "while [ ! -e \"$notes\"/app.go ]; do sleep 0.05; done\n");
        for (const QString &name : {QStringLiteral("home"), QStringLiteral("data"), QStringLiteral("config"),
                                    QStringLiteral("state"), QStringLiteral("tmp")}) {
            QDir().mkpath(path(name));
        }
        environment.insert(QStringLiteral("VELBROOK_BUILD_DIR"), path(QStringLiteral("build")));
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
        environment.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        // A display the stand-in app never opens.
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":velbrook-test"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        demo.setProcessEnvironment(environment);
        demo.setChildProcessModifier([] { ::setsid(); });
    }
    ~DemoRig()
    {
        // What a failed test left: the stand-in app ends once told, the rest is killed.
        note(QStringLiteral("app.go"));
        if (demo.state() != QProcess::NotRunning) {
            ::kill(-pid_t(demo.processId()), SIGKILL);
            demo.waitForFinished(10000);
        }
        QByteArrayList pids{notes(QStringLiteral("server.pid")).trimmed()};
        // The demo's own bus and keyring run in sessions of their own.
        if (ownBus) {
            pids += notes(QStringLiteral("app.bus-pids")).split('\n');
        }
        for (const QByteArray &pid : pids) {
            if (startedHere(pid)) {
                ::kill(pid_t(pid.toLongLong()), SIGKILL);
            }
        }
    }

    // A process that still runs with this rig's environment (not one that took its id since).
    bool startedHere(const QByteArray &pid) const
    {
        return pid.toLongLong() > 0 &&
               contents(QStringLiteral("/proc/%1/environ").arg(QString::fromLatin1(pid)))
                   .contains(folder.path().toUtf8());
    }

    // No session bus: the demo brings its own.
    void withoutSessionBus()
    {
        ownBus = true;
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + path(QStringLiteral("no-bus")));
    }

    QString path(const QString &relative) const { return folder.filePath(relative); }
    void note(const QString &name) const
    {
        QFile(path(QStringLiteral("notes/") + name)).open(QIODevice::WriteOnly);
    }
    bool noted(const QString &name) const { return QFile::exists(path(QStringLiteral("notes/") + name)); }
    QByteArray notes(const QString &name) const { return contents(path(QStringLiteral("notes/") + name)); }

    void start(const QStringList &arguments = {})
    {
        demo.setProcessEnvironment(environment);
        demo.start(QStringLiteral("bash"),
                   QStringList{path(QStringLiteral("root/scripts/demo.sh"))} + arguments);
    }
    // True once the demo has ended (waitForFinished answers false for one that already has).
    bool ended() { return demo.state() == QProcess::NotRunning || demo.waitForFinished(guard); }
    // Ctrl-C in the demo's terminal.
    void interrupt() const { ::kill(-pid_t(demo.processId()), SIGINT); }
    // The demo's scratch folder, where its information file is.
    QString scratch() const
    {
        return QFileInfo(QString::fromUtf8(notes(QStringLiteral("app.info-file")))).absolutePath();
    }
};

// When the program the test watches ends: before the demo begins to end; while the demo
// waits for the app to end on its SIGTERM; or on the demo's SIGTERM, while a stuck server
// holds the demo in the grace before SIGKILL.
enum class Ends { before, whileTheAppEnds, withinTheGrace };

} // namespace

Q_DECLARE_METATYPE(Ends)

class TestDemoScript : public QObject {
    Q_OBJECT

private slots:
    void saysThatADisplayIsNeededBeforeBuilding()
    {
        DemoRig rig;
        rig.environment.remove(QStringLiteral("DISPLAY"));
        rig.start();
        QVERIFY(rig.ended());
        QCOMPARE(rig.demo.exitCode(), 1);
        const QByteArray said = rig.demo.readAllStandardError() + rig.demo.readAllStandardOutput();
        QCOMPARE(said.count('\n'), 1);
        QVERIFY2(said.contains("display"), said.constData());
        QVERIFY(!QFile::exists(rig.path(QStringLiteral("built"))));
    }

    // However the keyring is come by, a second Ctrl-C while the demo ends leaves nothing:
    // no handler entry, no folder, no program.
    void endsWholeOnASecondInterrupt_data()
    {
        QTest::addColumn<bool>("sessionKeyring");
        QTest::newRow("the session's keyring") << true;
        QTest::newRow("no session bus: the demo's keyring") << false;
    }

    void endsWholeOnASecondInterrupt()
    {
        QFETCH(bool, sessionKeyring);
        DemoRig rig;
        if (!sessionKeyring) {
            rig.withoutSessionBus();
        }
        rig.start({QStringLiteral("--register-handler"), QStringLiteral("--port"), QStringLiteral("8080")});
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.noted(QStringLiteral("app.started")) || rig.demo.state() == QProcess::NotRunning, guard);
        QVERIFY2(rig.noted(QStringLiteral("app.started")), rig.demo.readAllStandardError().constData());

        // The app finds a keyring that keeps sign-ins, the demo's own where the session has none.
        QCOMPARE(rig.notes(QStringLiteral("app.keyring")), QByteArray());
        const QString keyring = rig.path(QStringLiteral("state/velbrook-demo/keyring"));
        QCOMPARE(QFileInfo::exists(keyring + QStringLiteral("/keyrings")), !sessionKeyring);
        QCOMPARE(rig.notes(QStringLiteral("server.arguments")).split('\n').mid(2, 4),
                 QByteArrayList({"--no-start-hint", "--port", "8080", ""}));
        const QString entry = rig.path(QStringLiteral("data/applications/velbrook-demo.desktop"));
        QVERIFY(QFile::exists(entry));
        const QString scratch = rig.scratch();
        QVERIFY2(QFileInfo(scratch).isDir() && scratch.contains(QStringLiteral("/velbrook-demo.")),
                 qPrintable(scratch));

        rig.interrupt();
        QTRY_VERIFY_WITH_TIMEOUT(rig.noted(QStringLiteral("app.ending")), guard);
        // The demo is ending and waits for the app: a second Ctrl-C now.
        rig.interrupt();
        rig.note(QStringLiteral("app.go"));
        QVERIFY(rig.ended());
        QCOMPARE(rig.demo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(rig.demo.exitCode(), 130);
        const QByteArray said = rig.demo.readAllStandardOutput();
        QCOMPARE(said.contains("demo keyring"), !sessionKeyring);
        QCOMPARE(said.contains(keyring.toUtf8()), !sessionKeyring);

        QVERIFY(!QFile::exists(entry));
        QVERIFY(!QFile::exists(rig.path(QStringLiteral("config/mimeapps.list"))));
        QVERIFY(!QFileInfo::exists(scratch));
        QVERIFY(!running(rig.notes(QStringLiteral("server.pid")).trimmed().toLongLong()));
        if (!sessionKeyring) {
            const QByteArrayList busPids = rig.notes(QStringLiteral("app.bus-pids")).trimmed().split('\n');
            QCOMPARE(busPids.size(), 2);
            for (const QByteArray &pid : busPids) {
                QVERIFY(pid.toLongLong() > 0);
                QVERIFY2(!running(pid.toLongLong()), pid.constData());
            }
        }
    }

    // A program that does not end on SIGTERM (an app stuck on its main thread) cannot hold
    // the demo: it is killed a few seconds on, the demo says so in one line and ends whole.
    void endsWithinItsBoundWhenAProgramHangs_data()
    {
        QTest::addColumn<QStringList>("stuck");
        QTest::newRow("the app") << QStringList{QStringLiteral("app")};
        QTest::newRow("the app and the server") << QStringList{QStringLiteral("app"), QStringLiteral("server")};
    }

    void endsWithinItsBoundWhenAProgramHangs()
    {
        QFETCH(QStringList, stuck);
        DemoRig rig;
        for (const QString &name : stuck) {
            rig.note(name + QStringLiteral(".stuck"));
        }
        rig.start({QStringLiteral("--register-handler")});
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.noted(QStringLiteral("app.started")) || rig.demo.state() == QProcess::NotRunning, guard);
        QVERIFY2(rig.noted(QStringLiteral("app.started")), rig.demo.readAllStandardError().constData());
        const QString scratch = rig.scratch();

        QElapsedTimer ending;
        ending.start();
        rig.interrupt();
        QVERIFY(rig.ended());
        // Five seconds for the app and five for the rest, and room for a busy machine.
        QVERIFY2(ending.elapsed() < 20000, QByteArray::number(ending.elapsed()).constData());
        QCOMPARE(rig.demo.exitCode(), 130);
        // All it says as it ends.
        const QByteArray said = rig.demo.readAllStandardError();
        QVERIFY2(said.count('\n') == 1 && said.startsWith("demo: killed "), said.constData());
        for (const QString &name : {QStringLiteral("app"), QStringLiteral("server")}) {
            const QByteArray pid = rig.notes(name + QStringLiteral(".pid")).trimmed();
            QVERIFY2(!running(pid.toLongLong()), pid.constData());
            QVERIFY2(said.contains("the " + name.toUtf8() + " (" + pid + ")") == stuck.contains(name),
                     said.constData());
        }
        QVERIFY(!QFile::exists(rig.path(QStringLiteral("data/applications/velbrook-demo.desktop"))));
        QVERIFY(!QFileInfo::exists(scratch));
    }

    // A link handler the demo cannot register leaves the demo running without it.
    void goesOnWithoutALinkHandlerItCannotRegister()
    {
        DemoRig rig;
        // A mimeapps.list that links to itself: no list can be written there.
        const QString list = rig.path(QStringLiteral("config/mimeapps.list"));
        QVERIFY(QFile::link(list, list));
        rig.start({QStringLiteral("--register-handler")});
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.noted(QStringLiteral("app.started")) || rig.demo.state() == QProcess::NotRunning, guard);
        QByteArray said = rig.demo.readAllStandardError();
        QVERIFY2(rig.noted(QStringLiteral("app.started")), said.constData());
        rig.interrupt();
        rig.note(QStringLiteral("app.go"));
        QVERIFY(rig.ended());
        QCOMPARE(rig.demo.exitCode(), 130);
        said += rig.demo.readAllStandardError();
        // One line, the handler script's reason in it.
        QVERIFY2(said.count('\n') == 1 && said.contains("symbolic link") &&
                     said.contains("without the link handler"),
                 said.constData());
        QVERIFY(!rig.demo.readAllStandardOutput().contains("links open this build"));
        QCOMPARE(QFileInfo(list).symLinkTarget(), list);
    }

    // The demo's keyring stays in the state folder and opens, unlocked, in the next run.
    void theDemoKeyringOpensAgainInTheNextRun()
    {
        DemoRig rig;
        rig.withoutSessionBus();
        for (int run = 0; run < 2; ++run) {
            QFile::remove(rig.path(QStringLiteral("notes/app.started")));
            rig.start();
            QTRY_VERIFY_WITH_TIMEOUT(
                rig.noted(QStringLiteral("app.started")) || rig.demo.state() == QProcess::NotRunning, guard);
            QCOMPARE(rig.notes(QStringLiteral("app.keyring")), QByteArray());
            rig.interrupt();
            rig.note(QStringLiteral("app.go"));
            QVERIFY(rig.ended());
            QFile::remove(rig.path(QStringLiteral("notes/app.go")));
        }
        const QStringList files =
            QDir(rig.path(QStringLiteral("state/velbrook-demo/keyring/keyrings"))).entryList(QDir::Files);
        QVERIFY2(files.contains(QStringLiteral("login.keyring")), qPrintable(files.join(u' ')));
    }

    // Where the session names no runtime folder (ssh, a bare machine), the demo's programs
    // get one in its scratch folder, the same for the app, the share tool and the link's
    // launcher: Qt has nothing to warn of, and leaves no folder of its own behind.
    void givesItsProgramsARuntimeFolderWhereTheSessionHasNone()
    {
        if (!QFileInfo(qtPaths()).isExecutable()) {
            QSKIP("qtpaths is not installed (qt6-base-dev-tools)");
        }
        DemoRig rig;
        rig.environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        rig.start({QStringLiteral("--register-handler")});
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.noted(QStringLiteral("app.started")) || rig.demo.state() == QProcess::NotRunning, guard);
        QByteArray said = rig.demo.readAllStandardError();
        QVERIFY2(rig.noted(QStringLiteral("app.started")), said.constData());
        const QFileInfo runtime(QString::fromUtf8(rig.notes(QStringLiteral("app.runtime")).trimmed()));
        QCOMPARE(runtime.absolutePath(), rig.scratch());
        const QByteArray assignment = "XDG_RUNTIME_DIR=" + runtime.filePath().toUtf8();
        QVERIFY(contents(rig.scratch() + QStringLiteral("/open-link")).contains("export " + assignment));

        rig.interrupt();
        rig.note(QStringLiteral("app.go"));
        QVERIFY(rig.ended());
        QVERIFY(rig.demo.readAllStandardOutput().contains(assignment + ' '));
        said += rig.demo.readAllStandardError();
        // Neither "XDG_RUNTIME_DIR not set" nor "wrong permissions on runtime directory".
        QVERIFY2(!said.contains("QStandardPaths"), said.constData());
        QCOMPARE(QDir(rig.path(QStringLiteral("tmp")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A program that has ended is not signalled again as the demo ends: its id may be
    // another process's by then. It may have ended by itself, before the demo began to end
    // or while the demo stops the app, or on the demo's SIGTERM while a stuck server holds
    // the demo in the grace before SIGKILL.
    void signalsNoProgramThatHasEnded_data()
    {
        // Which of the ids the rig notes: the server's, then those of the bus and the keyring.
        QTest::addColumn<int>("line");
        QTest::addColumn<Ends>("ends");
        QTest::newRow("the server, before") << 0 << Ends::before;
        QTest::newRow("the demo's bus, before") << 1 << Ends::before;
        QTest::newRow("the demo's keyring, before") << 2 << Ends::before;
        QTest::newRow("the server, while the app ends") << 0 << Ends::whileTheAppEnds;
        QTest::newRow("the demo's bus, within the grace") << 1 << Ends::withinTheGrace;
    }

    void signalsNoProgramThatHasEnded()
    {
        QFETCH(int, line);
        QFETCH(Ends, ends);
        DemoRig rig;
        // A bus and a keyring of the demo's own.
        rig.withoutSessionBus();
        if (ends == Ends::withinTheGrace) {
            rig.note(QStringLiteral("server.stuck"));
        }
        rig.start();
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.noted(QStringLiteral("app.started")) || rig.demo.state() == QProcess::NotRunning, guard);
        QVERIFY2(rig.noted(QStringLiteral("app.started")), rig.demo.readAllStandardError().constData());
        const QByteArrayList pids = QByteArrayList{rig.notes(QStringLiteral("server.pid")).trimmed()} +
                                    rig.notes(QStringLiteral("app.bus-pids")).trimmed().split('\n');
        QCOMPARE(pids.size(), 3);
        const qint64 pid = pids[line].toLongLong();
        QVERIFY(running(pid));
        const auto endTheDemo = [&rig] {
            rig.interrupt();
            rig.note(QStringLiteral("app.go"));
        };
        if (ends == Ends::withinTheGrace) {
            endTheDemo();
        } else {
            if (ends == Ends::whileTheAppEnds) {
                // The demo has looked for ended programs and sent the app its SIGTERM; the
                // stand-in app ends only once told, after the id below is another's (the
                // demo ignores the second Ctrl-C that tells it).
                rig.interrupt();
                QTRY_VERIFY_WITH_TIMEOUT(rig.noted(QStringLiteral("app.ending")), guard);
            }
            QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        }
        // Gone from the process table: the demo's bash has reaped it.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)), guard);

        QProcess other;
        other.setProgram(QStringLiteral("sleep"));
        other.setArguments({QStringLiteral("600")});
        // A SIGTERM stays waiting, for the test to see.
        other.setChildProcessModifier([] {
            sigset_t term;
            sigemptyset(&term);
            sigaddset(&term, SIGTERM);
            sigprocmask(SIG_BLOCK, &term, nullptr);
        });
        if (!startWithId(other, pid)) {
            QSKIP("no process could be given the ended program's id (that takes root, and no other process "
                  "taking it first)");
        }
        if (ends != Ends::withinTheGrace) {
            endTheDemo();
        }
        QVERIFY(rig.ended());
        QVERIFY(!signalled(pid));
        other.kill();
        QVERIFY(other.waitForFinished(guard));
    }
};

QTEST_GUILESS_MAIN(TestDemoScript)
#include "TestDemoScript.moc"

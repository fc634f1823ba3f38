#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>

#include <optional>
#include <sys/stat.h>

namespace velbrook::test {

// A folder laid out as the share tool is installed: "velbrook-share" (never run) and,
// beside it, a "velbrook" that records the arguments it was started with. Install a
// different "velbrook" (or none) to see how the launcher copes; installTaker() makes it
// an app that comes up and takes one hand-off request on socketPath().
class FakeContainingApp {
public:
    FakeContainingApp() { install(recorderScript(), 0755); }
    // The launcher starts the app detached: one still ending (the taker removes its socket
    // as it goes) would refill the folder while it is removed and leave it behind.
    ~FakeContainingApp() { waitForTheApp(); }
    FakeContainingApp(const FakeContainingApp &) = delete;
    FakeContainingApp &operator=(const FakeContainingApp &) = delete;

    QString ownPath() const { return m_dir.filePath(QStringLiteral("velbrook-share")); }
    QString appPath() const { return m_dir.filePath(QStringLiteral("velbrook")); }
    // The hand-off socket of the taker, and where a stand-in app of a test listens.
    QString socketPath() const { return m_dir.filePath(QStringLiteral("velbrook-fake.socket")); }

    // Replaces the app with these bytes and permissions.
    void install(const QByteArray &bytes, mode_t mode) const
    {
        QFile::remove(appPath());
        QFile app(appPath());
        if (!app.open(QIODevice::WriteOnly) || app.write(bytes) != bytes.size()) {
            qFatal("could not write the fake app");
        }
        app.close();
        ::chmod(QFile::encodeName(appPath()).constData(), mode);
    }
    void remove() const { QFile::remove(appPath()); }

    // The recorder, then `peer` (the hand-off test peer) taking one request as the app
    // of the app group "fake" with this folder as its runtime folder.
    void installTaker(const QString &peer) const
    {
        install(recorderScript() + "XDG_RUNTIME_DIR=\"$(dirname \"$0\")\" exec \"" + QFile::encodeName(peer) +
                    "\" fake take-one > \"$0.taken\"\n",
                0755);
    }

    // The arguments of the recorder's run, once it has written all of them.
    std::optional<QStringList> arguments() const { return recordedArguments(appPath()); }

    // What recorderScript() installed at `program` recorded of its last run.
    static std::optional<QStringList> recordedArguments(const QString &program)
    {
        QFile record(program + QStringLiteral(".args"));
        if (!record.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        QStringList result;
        for (const QByteArray &argument : record.readAll().split('\0')) {
            result.append(QString::fromUtf8(argument));
        }
        result.removeLast(); // after the last NUL
        return result;
    }

    // The request the taker took ("show" or the URL), once it has printed it.
    std::optional<QString> takenRequest() const
    {
        QFile record(appPath() + QStringLiteral(".taken"));
        if (!record.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        const QByteArray line = record.readAll();
        if (!line.endsWith('\n')) {
            return std::nullopt;
        }
        return QString::fromUtf8(line.chopped(1));
    }

    static QByteArray recorderScript()
    {
        // Its process id first, then each argument followed by a NUL byte, renamed into
        // place once complete.
        return "#!/bin/sh\n"
               "echo $$ > \"$0.pid\"\n"
               "for argument in \"$@\"; do printf '%s\\0' \"$argument\"; done > \"$0.partial\"\n"
               "mv \"$0.partial\" \"$0.args\"\n";
    }

private:
    // Bounded: a hung app is the test's failure to report, not a reason to hang.
    void waitForTheApp() const
    {
        QFile record(appPath() + QStringLiteral(".pid"));
        bool isNumber = false;
        const int pid = record.open(QIODevice::ReadOnly) ? record.readAll().trimmed().toInt(&isNumber) : 0;
        if (!isNumber || pid <= 0) {
            return;
        }
        QDeadlineTimer deadline(std::chrono::seconds(10));
        while (runs(pid) && !deadline.hasExpired()) {
            QThread::msleep(10);
        }
    }

    // A zombie has ended: nothing reaps a detached app's orphan where no init does.
    static bool runs(int pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QByteArray line = stat.readAll();
        const qsizetype name = line.lastIndexOf(')');
        const char state = name >= 0 && name + 2 < line.size() ? line.at(name + 2) : 'X';
        return state != 'Z' && state != 'X';
    }

    QTemporaryDir m_dir;
};

} // namespace velbrook::test

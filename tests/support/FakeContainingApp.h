#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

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
        // Each argument followed by a NUL byte; renamed into place once complete.
        return "#!/bin/sh\n"
               "for argument in \"$@\"; do printf '%s\\0' \"$argument\"; done > \"$0.partial\"\n"
               "mv \"$0.partial\" \"$0.args\"\n";
    }

private:
    QTemporaryDir m_dir;
};

} // namespace velbrook::test

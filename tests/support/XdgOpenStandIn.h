#pragma once

#include "support/FakeContainingApp.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <sys/stat.h>

namespace velbrook::test {

// An "xdg-open" first on PATH for as long as it lives, as a desktop has it: it records
// the arguments of its last run, then exits with `exitCode` (3: no handler for the
// address), or never exits (a browser run in the foreground). PATH is restored after.
class XdgOpenStandIn {
public:
    static constexpr int neverExits = -1;
    // No xdg-open on PATH at all.
    static constexpr int missing = -2;

    explicit XdgOpenStandIn(int exitCode) : m_path(qgetenv("PATH"))
    {
        if (exitCode == missing) {
            qputenv("PATH", QFile::encodeName(m_dir.path()));
            return;
        }
        const QByteArray ending =
            exitCode == neverExits ? QByteArray("exec sleep 600\n") : "exit " + QByteArray::number(exitCode) + "\n";
        QFile script(program());
        if (!script.open(QIODevice::WriteOnly) ||
            script.write(FakeContainingApp::recorderScript() + ending) < 0) {
            qFatal("could not write the xdg-open stand-in");
        }
        script.close();
        ::chmod(QFile::encodeName(program()).constData(), 0755);
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_path);
    }
    ~XdgOpenStandIn() { qputenv("PATH", m_path); }
    XdgOpenStandIn(const XdgOpenStandIn &) = delete;
    XdgOpenStandIn &operator=(const XdgOpenStandIn &) = delete;

    QString program() const { return m_dir.filePath(QStringLiteral("xdg-open")); }

    // The arguments of the last run, once it has written all of them.
    std::optional<QStringList> arguments() const { return FakeContainingApp::recordedArguments(program()); }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};

} // namespace velbrook::test

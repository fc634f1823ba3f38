#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace velbrook::test {

// True once `process` has ended, waiting up to `msecs` while it still runs. Unlike
// QProcess::waitForFinished it answers true for a process that ended earlier: one that
// exits while an event loop runs (a QTRY poll, qWaitFor, a local loop) is reaped there,
// and waitForFinished answers false for it. A program that never started has not ended.
[[nodiscard]] inline bool waitUntilEnded(QProcess &process, int msecs = 30000)
{
    if (process.state() == QProcess::NotRunning) {
        return process.error() != QProcess::FailedToStart;
    }
    return process.waitForFinished(msecs);
}

// True once `process` has ended by returning 0 (see waitUntilEnded).
[[nodiscard]] inline bool endsWithZero(QProcess &process, int msecs = 30000)
{
    return waitUntilEnded(process, msecs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Called in a child between fork and exec (so only system calls): the child is killed when
// `parent`, the process that started it, ends in any way, SIGKILL included, and ends at once
// if `parent` ended before this could be arranged. Linux sends the signal when the thread
// that started the child ends: start such children from the main thread.
inline void endWithParent(pid_t parent) noexcept
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
        ::_exit(127);
    }
}

} // namespace velbrook::test

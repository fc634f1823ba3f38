#pragma once

#include "support/ProcessEnd.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// The helper program's path comes from the build of each test that starts it.
#ifndef STORE_WORKER
#error "a test that holds the queue lock from another process needs STORE_WORKER"
#endif

namespace velbrook::test {

// Another program that takes the upload queue's lock of a container as an app does, and
// keeps what it took until it lets go, is killed, or this object goes (its input ends with
// the test, however the test ends).
class QueueLockHolder {
public:
    explicit QueueLockHolder(const QString &containerPath)
    {
        m_process.start(QStringLiteral(STORE_WORKER), {QStringLiteral("queue-lock"), containerPath});
        m_standing = m_process.waitForReadyRead(30000) ? m_process.readLine().trimmed() : "no answer";
    }
    ~QueueLockHolder()
    {
        m_process.kill();
        (void)waitUntilEnded(m_process);
    }
    QueueLockHolder(const QueueLockHolder &) = delete;
    QueueLockHolder &operator=(const QueueLockHolder &) = delete;

    // What it found: "held", "heldElsewhere", "other", or "no answer".
    const QByteArray &standing() const { return m_standing; }
    // Ends as an app that quits; true once it has ended with 0.
    [[nodiscard]] bool letGo()
    {
        m_process.closeWriteChannel();
        return endsWithZero(m_process);
    }
    // Ends as an app that is killed; true once it has ended.
    [[nodiscard]] bool kill()
    {
        m_process.kill();
        return waitUntilEnded(m_process);
    }

private:
    QProcess m_process;
    QByteArray m_standing;
};

} // namespace velbrook::test

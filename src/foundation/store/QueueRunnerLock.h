#pragma once

#include <QString>

namespace velbrook {

// The right to run upload passes over one shared container: one process at a time holds
// it, for its whole life. It is an exclusive flock on a file in the container, so the
// kernel lets go of it when the holder ends, however it ends. The file stays: removing
// it would let one process lock the removed file while another locks a new one.
class QueueRunnerLock {
public:
    static constexpr const char *fileName = ".queue-runner.lock";

    // Tries once, without waiting; a holder elsewhere is logged.
    explicit QueueRunnerLock(const QString &containerPath);
    ~QueueRunnerLock();

    QueueRunnerLock(const QueueRunnerLock &) = delete;
    QueueRunnerLock &operator=(const QueueRunnerLock &) = delete;

    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace velbrook

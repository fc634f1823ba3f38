#pragma once

#include "foundation/store/LockFileCalls.h"

#include <QString>

#include <optional>
#include <set>
#include <tuple>

namespace velbrook {

// The right to run upload passes over one shared container: one process at a time holds
// it, for its whole life. It is an exclusive flock on a file in the container, so the
// kernel lets go of it when the holder ends, however it ends. The file stays: removing
// it would let one process lock the removed file while another locks a new one.
class QueueRunnerLock {
public:
    static constexpr const char *fileName = ".queue-runner.lock";

    enum class Standing {
        // This process runs the passes.
        held,
        // Another process holds the lock and runs them.
        heldElsewhere,
        // The file system has no locks (some network homes): nobody can be kept out, so no
        // process runs the passes there, as none writes the state (LockFileCalls).
        noLocks,
        // Something the user must remove sits where the lock file belongs: no process can
        // hold the lock, and none runs the passes.
        folderInTheWay,
        linkInTheWay,
        // The lock file cannot be made or opened (its owner or mode, a read-only or full disk).
        cannotOpen,
    };

    static QString path(const QString &containerPath);

    // Tries once, without waiting, and logs every standing but `held`. A link in the lock
    // file's place is never followed.
    explicit QueueRunnerLock(const QString &containerPath,
                             const LockFileCalls &calls = LockFileCalls::system());
    // Tries once more while another process holds the lock, so that this one takes over
    // once that one has ended. A try that fails for a reason that may pass (the process out
    // of descriptors, an I/O error of a network home, a refused lock) keeps this one
    // waiting, and logs each reason once until a try reaches the lock again; only a folder
    // or a link in the lock file's place, which the user must remove, ends the waiting.
    // Any other standing stays as it is.
    Standing tryAgain();
    ~QueueRunnerLock();

    QueueRunnerLock(const QueueRunnerLock &) = delete;
    QueueRunnerLock &operator=(const QueueRunnerLock &) = delete;

    Standing standing() const { return m_standing; }
    static bool runsPasses(Standing standing) { return standing == Standing::held; }

private:
    // Which call refused a try, with the system's reason.
    enum class Call { open, lock };
    struct Refusal {
        Call call = Call::open;
        int error = 0;
        bool operator<(const Refusal &other) const
        {
            return std::tie(call, error) < std::tie(other.call, other.error);
        }
    };
    struct Attempt {
        Standing standing = Standing::cannotOpen;
        std::optional<Refusal> refusal;
    };

    // Opens and locks the file without waiting; logs nothing.
    Attempt attempt();

    QString m_containerPath;
    LockFileCalls m_calls;
    Standing m_standing = Standing::cannotOpen;
    int m_fd = -1;
    // The passing refusals logged while waiting, since a try last reached the lock.
    std::set<Refusal> m_refusalsLogged;
};

} // namespace velbrook

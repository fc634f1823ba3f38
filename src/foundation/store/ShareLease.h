#pragma once

#include "foundation/store/LockFileCalls.h"

#include <QString>

#include <optional>

namespace velbrook {

// The mark of a share folder in use: an flock on the share's lock file, held by the
// share tool from before the folder exists until the folder is removed. The kernel
// drops it when the tool ends, however it ends, so a share whose lock can be taken
// belongs to no running tool.
//
// Whoever takes a lock checks afterwards that the lock file is still the one it locked:
// a lock file is removed only by its holder, and a lock on a removed file marks nothing.
// Where the file system locks nothing, a lock file made by the refused call is removed by
// that call: nobody could ever hold it, so nothing else would remove it.
class ShareLease {
public:
    // Waits while someone else holds it: that is a clean-up at work, for a moment.
    // Throws a VelbrookError that says what to do when the lock file cannot be made or
    // locked (LockFileCalls::noLocksMessage() where the file system locks nothing); the
    // system's reason goes to the log.
    static ShareLease hold(const QString &lockPath, const LockFileCalls &calls = LockFileCalls::system());
    // Nothing while a running share tool holds the lock (or the lock cannot be taken).
    static std::optional<ShareLease> takeIfAbandoned(const QString &lockPath,
                                                     const LockFileCalls &calls = LockFileCalls::system());
    // True when something other than a file sits at `lockPath` (a folder, a link, …):
    // hold() never makes or locks one, so no running share tool can be holding it.
    static bool isNoLockFile(const QString &lockPath);

    ShareLease(ShareLease &&other) noexcept;
    ShareLease &operator=(ShareLease &&other) noexcept;
    ShareLease(const ShareLease &) = delete;
    ShareLease &operator=(const ShareLease &) = delete;
    // Lets go of the lock and leaves the lock file: a share folder left behind is still
    // recognised as abandoned.
    ~ShareLease();

    // Removes the lock file while still holding the lock, then lets go.
    void release();

private:
    ShareLease(QString lockPath, int fd) : m_lockPath(std::move(lockPath)), m_fd(fd) {}

    QString m_lockPath;
    int m_fd = -1;
};

} // namespace velbrook

#pragma once

#include "foundation/store/LockFileCalls.h"

#include <QString>

namespace velbrook {

// An advisory whole-file lock (flock) held for the lifetime of the object. The lock
// lives on a separate, never-replaced file so that it survives atomic replacement of
// the file it guards.
class FileLock {
public:
    enum class Mode { shared, exclusive };

    // Blocks until the lock is granted; creates the lock file (0600) when missing.
    // Throws std::system_error when the file cannot be opened. On a file system without
    // locks an exclusive lock throws VelbrookError with LockFileCalls::noLocksMessage() (the
    // system's reason goes to the log): a writer there could undo another program's change
    // unseen. A shared one holds nothing there and lets its reader go on: the guarded file
    // is only ever replaced whole, by a rename, so a reader reads one whole version all the
    // same. It logs nothing, as the app reads every second.
    FileLock(const QString &lockFilePath, Mode mode, const LockFileCalls &calls = LockFileCalls::system());
    ~FileLock();

    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    int m_fd = -1;
};

} // namespace velbrook

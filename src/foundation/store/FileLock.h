#pragma once

#include <QString>

namespace velbrook {

// An advisory whole-file lock (flock) held for the lifetime of the object. The lock
// lives on a separate, never-replaced file so that it survives atomic replacement of
// the file it guards.
class FileLock {
public:
    enum class Mode { shared, exclusive };

    // Blocks until the lock is granted; creates the lock file (0600) when missing.
    // Throws std::system_error when the file cannot be opened or locked.
    FileLock(const QString &lockFilePath, Mode mode);
    ~FileLock();

    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    int m_fd = -1;
};

} // namespace velbrook

#include "foundation/store/FileLock.h"

#include "foundation/base/VelbrookError.h"

#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace velbrook {

namespace {
Q_LOGGING_CATEGORY(lcState, "state")
} // namespace

FileLock::FileLock(const QString &lockFilePath, Mode mode, const LockFileCalls &calls)
{
    const QByteArray path = lockFilePath.toLocal8Bit();
    m_fd = calls.open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0 && (errno == EACCES || errno == EROFS)) {
        // A reader may lack write access to the folder; a read-only descriptor locks as well.
        m_fd = calls.open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    }
    if (m_fd < 0) {
        throw std::system_error(errno, std::generic_category(), "Could not open the state lock file");
    }
    const int error = calls.lock(m_fd, mode == Mode::shared ? LOCK_SH : LOCK_EX);
    if (error == 0) {
        return;
    }
    // Waiting, flock refuses only where the file system locks nothing.
    ::close(m_fd);
    m_fd = -1;
    if (mode == Mode::exclusive) {
        qCWarning(lcState) << "the state lock file cannot be locked:" << std::strerror(error);
        throw VelbrookError::storage(LockFileCalls::noLocksMessage());
    }
}

FileLock::~FileLock()
{
    // Closing the descriptor releases the lock.
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

} // namespace velbrook

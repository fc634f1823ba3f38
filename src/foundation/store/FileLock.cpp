#include "foundation/store/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace velbrook {

FileLock::FileLock(const QString &lockFilePath, Mode mode)
{
    const QByteArray path = lockFilePath.toLocal8Bit();
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0 && (errno == EACCES || errno == EROFS)) {
        // A reader may lack write access to the folder; a read-only descriptor locks as well.
        m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (m_fd < 0) {
        throw std::system_error(errno, std::generic_category(), "Could not open the state lock file");
    }
    const int operation = mode == Mode::shared ? LOCK_SH : LOCK_EX;
    int result = 0;
    do {
        result = ::flock(m_fd, operation);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(m_fd);
        throw std::system_error(error, std::generic_category(), "Could not lock the state file");
    }
}

FileLock::~FileLock()
{
    // Closing the descriptor releases the lock.
    ::close(m_fd);
}

} // namespace velbrook

#include "foundation/store/QueueRunnerLock.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velbrook {

namespace {
Q_LOGGING_CATEGORY(lcQueue, "queue")

// What sits at `path` in place of a lock file that could not be opened.
QueueRunnerLock::Standing obstacleAt(const QByteArray &path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return QueueRunnerLock::Standing::folderInTheWay;
        }
        if (S_ISLNK(info.st_mode)) {
            return QueueRunnerLock::Standing::linkInTheWay;
        }
    }
    return QueueRunnerLock::Standing::cannotOpen;
}
} // namespace

QString QueueRunnerLock::path(const QString &containerPath)
{
    return QDir(containerPath).filePath(QString::fromLatin1(fileName));
}

QueueRunnerLock::QueueRunnerLock(const QString &containerPath, const LockFileCalls &calls)
{
    const QByteArray lockPath = QFile::encodeName(path(containerPath));
    // Close-on-exec: a program the app starts (the browser) must not carry the lock on.
    const int fd = calls.open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        m_standing = obstacleAt(lockPath);
        qCWarning(lcQueue) << "the upload queue cannot be locked:" << std::strerror(error)
                           << "- this process will not upload";
        return;
    }
    const int error = calls.lock(fd, LOCK_EX | LOCK_NB);
    if (error == 0) {
        m_standing = Standing::held;
        m_fd = fd;
        return;
    }
    ::close(fd);
    if (error == EWOULDBLOCK) {
        m_standing = Standing::heldElsewhere;
        qCWarning(lcQueue)
            << "another process runs the upload queue of this container: this one will not upload";
        return;
    }
    m_standing = Standing::noLocks;
    qCWarning(lcQueue) << "the file system of the upload queue has no locks:" << std::strerror(error)
                       << "- this process will not upload";
}

QueueRunnerLock::~QueueRunnerLock()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

} // namespace velbrook

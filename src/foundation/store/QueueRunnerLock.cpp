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
    : m_containerPath(containerPath), m_calls(calls)
{
    m_standing = attempt();
    if (m_standing == Standing::heldElsewhere) {
        qCWarning(lcQueue)
            << "another process runs the upload queue of this container: this one will not upload";
    }
}

QueueRunnerLock::Standing QueueRunnerLock::tryAgain()
{
    if (m_standing != Standing::heldElsewhere) {
        return m_standing;
    }
    m_standing = attempt();
    if (m_standing == Standing::held) {
        qCInfo(lcQueue) << "the other process let go of the upload queue: this one uploads now";
    }
    return m_standing;
}

QueueRunnerLock::Standing QueueRunnerLock::attempt()
{
    const QByteArray lockPath = QFile::encodeName(path(m_containerPath));
    // Close-on-exec: a program the app starts (the browser) must not carry the lock on.
    const int fd = m_calls.open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        qCWarning(lcQueue) << "the upload queue cannot be locked:" << std::strerror(error)
                           << "- this process will not upload";
        return obstacleAt(lockPath);
    }
    const int error = m_calls.lock(fd, LOCK_EX | LOCK_NB);
    if (error == 0) {
        m_fd = fd;
        return Standing::held;
    }
    ::close(fd);
    if (error == EWOULDBLOCK) {
        return Standing::heldElsewhere;
    }
    qCWarning(lcQueue) << "the file system of the upload queue has no locks:" << std::strerror(error)
                       << "- this process will not upload";
    return Standing::noLocks;
}

QueueRunnerLock::~QueueRunnerLock()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

} // namespace velbrook

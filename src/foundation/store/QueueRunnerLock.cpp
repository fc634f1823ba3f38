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

void warnCannotOpen(int error)
{
    qCWarning(lcQueue) << "the upload queue cannot be locked:" << std::strerror(error)
                       << "- this process will not upload";
}
} // namespace

QString QueueRunnerLock::path(const QString &containerPath)
{
    return QDir(containerPath).filePath(QString::fromLatin1(fileName));
}

QueueRunnerLock::QueueRunnerLock(const QString &containerPath, const LockFileCalls &calls)
    : m_containerPath(containerPath), m_calls(calls)
{
    const Attempt first = attempt();
    m_standing = first.standing;
    if (m_standing == Standing::heldElsewhere) {
        qCWarning(lcQueue)
            << "another process runs the upload queue of this container: this one will not upload";
    } else if (first.refusal && first.refusal->call == Call::open) {
        warnCannotOpen(first.refusal->error);
    } else if (first.refusal) {
        qCWarning(lcQueue) << "the file system of the upload queue has no locks:"
                           << std::strerror(first.refusal->error) << "- this process will not upload";
    }
}

QueueRunnerLock::Standing QueueRunnerLock::tryAgain()
{
    if (m_standing != Standing::heldElsewhere) {
        return m_standing;
    }
    const Attempt again = attempt();
    switch (again.standing) {
    case Standing::held:
        qCInfo(lcQueue) << "the other process let go of the upload queue: this one uploads now";
        m_standing = again.standing;
        break;
    case Standing::heldElsewhere:
        // The lock answered again: a refusal met before is news when it comes back.
        m_refusalsLogged.clear();
        break;
    case Standing::folderInTheWay:
    case Standing::linkInTheWay:
        warnCannotOpen(again.refusal->error);
        m_standing = again.standing;
        break;
    case Standing::cannotOpen:
    case Standing::noLocks:
        // Short of descriptors, an I/O error or a lock service that went away for a while:
        // the lock answered "held elsewhere" before, so this file system does lock, and the
        // next poll tries again.
        if (m_refusalsLogged.insert(*again.refusal).second) {
            qCWarning(lcQueue) << (again.refusal->call == Call::open
                                       ? "the upload queue's lock cannot be opened:"
                                       : "the upload queue's lock was refused:")
                               << std::strerror(again.refusal->error)
                               << "- this process tries again while another one holds it";
        }
        break;
    }
    return m_standing;
}

QueueRunnerLock::Attempt QueueRunnerLock::attempt()
{
    const QByteArray lockPath = QFile::encodeName(path(m_containerPath));
    // Close-on-exec: a program the app starts (the browser) must not carry the lock on.
    const int fd = m_calls.open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int error = errno;
        return {obstacleAt(lockPath), Refusal{Call::open, error}};
    }
    const int error = m_calls.lock(fd, LOCK_EX | LOCK_NB);
    if (error == 0) {
        m_fd = fd;
        return {Standing::held, std::nullopt};
    }
    ::close(fd);
    if (error == EWOULDBLOCK) {
        return {Standing::heldElsewhere, std::nullopt};
    }
    return {Standing::noLocks, Refusal{Call::lock, error}};
}

QueueRunnerLock::~QueueRunnerLock()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

} // namespace velbrook

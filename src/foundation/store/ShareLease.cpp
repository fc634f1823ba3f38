#include "foundation/store/ShareLease.h"

#include "foundation/base/VelbrookError.h"

#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace velbrook {

namespace {

Q_LOGGING_CATEGORY(lcShare, "share")

enum class Wait { yes, no };

bool stillNamedBy(int fd, const QByteArray &path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The lock file at `path` opened, made (0600) when missing; `made` tells whether this
// call made it.
int openLockFile(const QByteArray &path, const LockFileCalls &calls, bool &made)
{
    for (;;) {
        int fd = calls.open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST) {
            made = fd >= 0;
            return fd;
        }
        fd = calls.open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
        if (fd >= 0 || errno != ENOENT) {
            made = false;
            return fd;
        }
        // Removed by a clean-up between the two calls: made anew.
    }
}

// The descriptor of the locked lock file at `path`, or -1 when another holds the lock
// (without waiting) or the file at `path` is no longer the one locked.
int lockFile(const QByteArray &path, Wait wait, const LockFileCalls &calls)
{
    bool made = false;
    const int fd = openLockFile(path, calls, made);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "Could not open the share lock file");
    }
    const int error = calls.lock(fd, LOCK_EX | (wait == Wait::no ? LOCK_NB : 0));
    if (error != 0) {
        // Only a file this call made: one that was there before may be another's.
        if (error != EWOULDBLOCK && made && stillNamedBy(fd, path)) {
            ::unlink(path.constData());
        }
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return -1;
        }
        qCWarning(lcShare) << "the share lock file cannot be locked:" << std::strerror(error);
        throw VelbrookError::storage(LockFileCalls::noLocksMessage());
    }
    if (!stillNamedBy(fd, path)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

ShareLease ShareLease::hold(const QString &lockPath, const LockFileCalls &calls)
{
    const QByteArray path = QFile::encodeName(lockPath);
    try {
        for (;;) {
            const int fd = lockFile(path, Wait::yes, calls);
            if (fd >= 0) {
                return ShareLease(lockPath, fd);
            }
            // A clean-up removed the file between its opening and the lock: made anew.
        }
    } catch (const std::system_error &failure) {
        qCWarning(lcShare) << failure.what();
        throw VelbrookError::storage(
            QStringLiteral("Velbrook couldn’t set aside a place for this share’s files. Make sure your home "
                           "folder isn’t full or read-only, then share the files again."));
    }
}

std::optional<ShareLease> ShareLease::takeIfAbandoned(const QString &lockPath, const LockFileCalls &calls)
{
    try {
        const int fd = lockFile(QFile::encodeName(lockPath), Wait::no, calls);
        return fd < 0 ? std::nullopt : std::optional<ShareLease>(ShareLease(lockPath, fd));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool ShareLease::isNoLockFile(const QString &lockPath)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(lockPath).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

ShareLease::ShareLease(ShareLease &&other) noexcept
    : m_lockPath(std::move(other.m_lockPath)), m_fd(std::exchange(other.m_fd, -1))
{}

ShareLease &ShareLease::operator=(ShareLease &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_lockPath = std::move(other.m_lockPath);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

ShareLease::~ShareLease()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void ShareLease::release()
{
    if (m_fd < 0) {
        return;
    }
    ::unlink(QFile::encodeName(m_lockPath).constData());
    ::close(std::exchange(m_fd, -1));
}

} // namespace velbrook

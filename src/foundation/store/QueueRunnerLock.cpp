#include "foundation/store/QueueRunnerLock.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velbrook {

namespace {
Q_LOGGING_CATEGORY(lcQueue, "queue")
}

QueueRunnerLock::QueueRunnerLock(const QString &containerPath)
{
    const QByteArray path = QFile::encodeName(QDir(containerPath).filePath(QString::fromLatin1(fileName)));
    // Close-on-exec: a program the app starts (the browser) must not carry the lock on.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCWarning(lcQueue) << "the upload queue cannot be locked: this process will not upload";
        return;
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        qCWarning(lcQueue)
            << "another process runs the upload queue of this container: this one will not upload";
        return;
    }
    m_fd = fd;
}

QueueRunnerLock::~QueueRunnerLock()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

} // namespace velbrook

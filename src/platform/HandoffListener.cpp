/*
 * Listens on a non-blocking Unix stream socket bound at a path, with a QSocketNotifier that calls
 * acceptPending whenever connections wait. acceptPending takes every waiting connection, wraps
 * each descriptor in a QLocalSocket and emits newConnection. When accept fails for lack of
 * descriptors or memory, it disables the notifier and starts the single-shot retry timer, which
 * re-enables it and drains the queue again. close stops the timer and notifier, closes the
 * descriptor and removes the socket file.
 */
#include "platform/HandoffListener.h"

#include "platform/HandoffLogging.h"

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velbrook {

namespace {
// How long a starved listener rests before it tries accept() again.
constexpr int retryIntervalMs = 200;
constexpr int backlog = 16;
} // namespace

HandoffListener::HandoffListener(QObject *parent) : QObject(parent)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(retryIntervalMs);
    // Besides re-enabling the notifier, this drains the queue at once rather than waiting for the
    // notifier's next activation.
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (m_notifier) {
            m_notifier->setEnabled(true);
            acceptPending();
        }
    });
}

HandoffListener::~HandoffListener()
{
    close();
}

bool HandoffListener::listen(const QString &path)
{
    // Closing first means a repeated listen releases the previous socket and removes its file
    // before binding anew.
    close();
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must keep room for the terminating zero, so a name as long as the array is refused;
    // address{} zeroes it, so the memcpy leaves that terminator in place.
    if (name.isEmpty() || name.size() >= qsizetype(sizeof(address.sun_path))) {
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // Non-blocking, so accept4 reports EAGAIN once the queue is empty instead of stalling the
    // event loop; close-on-exec keeps the socket out of child processes.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // The runtime folder is the user's alone already; the mode keeps the socket so if
    // the folder is ever shared.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return false;
    }
    // bind has already created the file, so if chmod or listen fails the file is unlinked as well
    // as the descriptor closed.
    if (::chmod(name.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, backlog) != 0) {
        ::unlink(name.constData());
        ::close(fd);
        return false;
    }
    // State is stored only after every step succeeded, so isListening stays false after any
    // failure.
    m_fd = fd;
    m_path = path;
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HandoffListener::acceptPending);
    return true;
}

void HandoffListener::close()
{
    m_retry.stop();
    // The notifier goes before the descriptor is closed, so it never watches a closed descriptor.
    delete m_notifier;
    m_notifier = nullptr;
    // The file is unlinked only when a descriptor was open, that is, only when this listener bound
    // it.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(QFile::encodeName(m_path).constData());
    }
    m_path.clear();
}

void HandoffListener::acceptPending()
{
    // Checked on every pass: a receiver of newConnection that calls close sets m_fd to -1 and ends
    // the loop.
    while (m_fd >= 0) {
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client >= 0) {
            if (m_starved) {
                m_starved = false;
                qCInfo(lcHandoff) << "the hand-off socket accepts connections again";
            }
            auto *socket = new QLocalSocket(this);
            // A descriptor the socket refuses is closed here and the loop goes on to the next
            // connection.
            if (!socket->setSocketDescriptor(client)) {
                ::close(client);
                delete socket;
                continue;
            }
            emit newConnection(socket);
            continue;
        }
        const int error = errno;
        // An interrupted call, or a peer that left before being accepted, is simply retried.
        if (error == EINTR || error == ECONNABORTED) {
            continue;
        }
        // The queue is empty: the next notifier activation brings the next connection.
        if (error == EAGAIN || error == EWOULDBLOCK) {
            return;
        }
        // Out of descriptors or memory: the notifier would fire again at once for the same
        // waiting connection, so it rests a moment and the connection waits in the queue.
        if (!m_starved) {
            // Only the change into and out of the starved state is logged, so a long shortage
            // gives one warning and one info line.
            m_starved = true;
            qCWarning(lcHandoff).noquote()
                << QStringLiteral("the hand-off socket cannot accept a connection now (%1); trying again")
                       .arg(QString::fromLocal8Bit(std::strerror(error)));
        }
        m_notifier->setEnabled(false);
        m_retry.start();
        return;
    }
}

} // namespace velbrook

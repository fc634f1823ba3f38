#include "platform/UrlHandoffServer.h"

#include "platform/AppUrlRouter.h"
#include "platform/HandoffFrameReader.h"
#include "platform/HandoffLogging.h"
#include "platform/HandoffMessages.h"
#include "platform/PeerCredentials.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>

namespace velbrook {

namespace {
// A connection that has not finished its frames by then is closed, so a stuck client
// cannot hold sockets open.
constexpr int connectionTimeoutMs = 5000;

QString safeFileNamePart(const QString &text)
{
    QString safe;
    for (const QChar c : text) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                             (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                             (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                             c == QLatin1Char('-') || c == QLatin1Char('_');
        safe.append(allowed ? c : QLatin1Char('_'));
    }
    return safe;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

void closeAfterAnswers(QLocalSocket *socket)
{
    // Nothing more is read or routed; the answers already written still reach the client.
    // They are a few short frames, so the kernel takes them whole and the close is not
    // held up by a client that does not read.
    QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
    socket->flush();
    socket->disconnectFromServer();
}
} // namespace

UrlHandoffServer::UrlHandoffServer(AppUrlRouter &router, const QString &appGroup, const Clock &clock,
                                   QObject *parent)
    : QObject(parent), m_router(router), m_clock(clock), m_socketPath(socketPathFor(appGroup)),
      m_lockPath(runtimePath(appGroup, QStringLiteral("lock")))
{
    connect(&m_listener, &HandoffListener::newConnection, this, &UrlHandoffServer::serve);
}

UrlHandoffServer::~UrlHandoffServer()
{
    // The socket goes before the lock, so a process that takes the lock next never
    // finds this one's socket still in place.
    m_listener.close();
}

QString UrlHandoffServer::socketPathFor(const QString &appGroup)
{
    return runtimePath(appGroup, QStringLiteral("socket"));
}

QString UrlHandoffServer::runtimePath(const QString &appGroup, const QString &extension)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        return {};
    }
    const QString name = safeFileNamePart(appGroup.isEmpty() ? QStringLiteral("velbrook") : appGroup);
    return QDir(runtime).filePath(QStringLiteral("velbrook-%1.%2").arg(name, extension));
}

UrlHandoffServer::StartResult UrlHandoffServer::start()
{
    if (m_listener.isListening()) {
        return StartResult::listening;
    }
    if (m_socketPath.isEmpty()) {
        qCWarning(lcHandoff) << "no runtime folder: URLs from other processes cannot be received";
        return StartResult::unavailable;
    }
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // The first process holds the lock for its whole life; only a dead holder makes it stale.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        const bool taken = m_lock->error() == QLockFile::LockFailedError;
        m_lock.reset();
        if (taken) {
            return StartResult::anotherInstanceRuns;
        }
        qCWarning(lcHandoff) << "the hand-off lock file could not be created";
        return StartResult::unavailable;
    }
    // Holding the lock means any socket file left here belongs to a process that died.
    QFile::remove(m_socketPath);
    if (!m_listener.listen(m_socketPath)) {
        qCWarning(lcHandoff) << "the hand-off socket could not be opened";
        m_lock.reset();
        return StartResult::unavailable;
    }
    return StartResult::listening;
}

void UrlHandoffServer::serve(QLocalSocket *socket)
{
    socket->setParent(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerCredentials::isSameUser(socket->socketDescriptor())) {
        qCWarning(lcHandoff) << "refused a hand-off connection from another user";
        socket->abort();
        socket->deleteLater();
        return;
    }
    QTimer::singleShot(connectionTimeoutMs, socket, [socket] { closeAfterAnswers(socket); });
    auto reader = std::make_shared<HandoffFrameReader>();
    auto requests = std::make_shared<int>(0);
    const auto readAvailable = [this, socket, reader, requests] {
        if (!reader->append(socket->readAll())) {
            qCWarning(lcHandoff) << "dropped a hand-off connection: frame length out of range";
            closeAfterAnswers(socket);
            return;
        }
        for (const QByteArray &request : reader->takeFrames()) {
            if (++*requests > maximumRequestsPerConnection) {
                qCWarning(lcHandoff) << "dropped a hand-off connection: too many requests";
                closeAfterAnswers(socket);
                return;
            }
            const bool taken = handle(request);
            if (taken) {
                qCInfo(lcHandoff) << "took a hand-off request";
            }
            socket->write(
                HandoffFrameReader::encode(taken ? HandoffMessages::accepted() : HandoffMessages::refused()));
        }
        // Out at once: a client that has half-closed its end makes the socket close as soon
        // as its end of input is read, and whatever is still buffered here would be lost.
        socket->flush();
    };
    connect(socket, &QLocalSocket::readyRead, socket, readAvailable);
    if (socket->bytesAvailable() > 0) {
        readAvailable();
    }
}

bool UrlHandoffServer::handle(const QByteArray &request)
{
    if (!withinRate()) {
        qCInfo(lcHandoff) << "refused a hand-off request: too many in a second";
        return false;
    }
    if (request == HandoffMessages::show()) {
        m_router.requestShow();
        return true;
    }
    const std::optional<QString> text = strictUtf8(request);
    if (!text) {
        qCInfo(lcHandoff) << "dropped a hand-off frame that is not UTF-8";
        return false;
    }
    return m_router.routeRaw(*text);
}

bool UrlHandoffServer::withinRate()
{
    // Counted as time passes: a wall clock set forward must not open a new second early.
    const auto now = m_clock.monotonicNow();
    if (!m_rateWindowStart || now - *m_rateWindowStart >= std::chrono::seconds(1)) {
        m_rateWindowStart = now;
        m_requestsInWindow = 0;
    }
    return ++m_requestsInWindow <= maximumRequestsPerSecond;
}

} // namespace velbrook

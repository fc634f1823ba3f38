/*
 * Drives one framed request and answer over a QLocalSocket with signals and two single-shot
 * timers. start() arms the overall timeout and connects. A connection triggers the same-user check
 * and the write, and incoming bytes go to the frame reader. An error schedules another try after
 * 50 ms (mayBeStarting, before the deadline) or ends the exchange. finish() is the single exit: it
 * records the outcome once, stops both timers, aborts the socket and emits finished().
 */
#include "platform/HandoffExchange.h"

#include "platform/HandoffLogging.h"
#include "platform/HandoffMessages.h"
#include "platform/PeerCredentials.h"

namespace velbrook {

namespace {
constexpr int reconnectIntervalMs = 50;
}

// m_deadline starts counting here, so time between construction and start() is already spent from
// the timeout.
HandoffExchange::HandoffExchange(QString socketPath, QByteArray request, std::chrono::milliseconds timeout,
                                 Listener listener, QObject *parent)
    : QObject(parent), m_socketPath(std::move(socketPath)), m_frame(HandoffFrameReader::encode(request)),
      m_listener(listener), m_deadline(timeout)
{
    m_timeout.setSingleShot(true);
    m_reconnect.setSingleShot(true);
    m_reconnect.setInterval(reconnectIntervalMs);
    connect(&m_timeout, &QTimer::timeout, this,
            [this] { finish(m_connected ? Outcome::unanswered : Outcome::unreachable); });
    connect(&m_reconnect, &QTimer::timeout, this, &HandoffExchange::connectOnce);
    connect(&m_socket, &QLocalSocket::connected, this, &HandoffExchange::sendRequest);
    connect(&m_socket, &QLocalSocket::readyRead, this, &HandoffExchange::readAnswer);
    connect(&m_socket, &QLocalSocket::errorOccurred, this, &HandoffExchange::failed);
    connect(&m_socket, &QLocalSocket::disconnected, this, [this] {
        if (m_connected) {
            finish(Outcome::unanswered);
        }
    });
}

void HandoffExchange::start()
{
    // An empty frame means encode() refused the request as empty or too large.
    if (m_socketPath.isEmpty() || m_frame.isEmpty()) {
        finish(Outcome::unreachable);
        return;
    }
    m_timeout.start(std::chrono::milliseconds(m_deadline.remainingTime()));
    connectOnce();
}

void HandoffExchange::connectOnce()
{
    if (!isFinished()) {
        m_socket.connectToServer(m_socketPath);
    }
}

void HandoffExchange::sendRequest()
{
    // The URL may carry a sign-in code: never hand it to a socket someone else made.
    if (!PeerCredentials::isSameUser(m_socket.socketDescriptor())) {
        qCWarning(lcHandoff) << "the hand-off socket belongs to another user";
        finish(Outcome::unreachable);
        return;
    }
    m_connected = true;
    m_socket.write(m_frame);
}

void HandoffExchange::readAnswer()
{
    // A length out of range poisons the reader, and the exchange ends unanswered.
    if (!m_reader.append(m_socket.readAll())) {
        finish(Outcome::unanswered);
        return;
    }
    const QList<QByteArray> answers = m_reader.takeFrames();
    if (!answers.isEmpty()) {
        // Only the first answer counts; anything but the exact accepted message counts as refused.
        finish(answers.constFirst() == HandoffMessages::accepted() ? Outcome::accepted : Outcome::refused);
    }
}

void HandoffExchange::failed(QLocalSocket::LocalSocketError error)
{
    if (isFinished()) {
        return;
    }
    if (m_connected) {
        if (error == QLocalSocket::PeerClosedError) {
            // The answer, if any, was read before the hang-up.
            finish(Outcome::unanswered);
        }
        return;
    }
    const bool nobodyListens =
        error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError;
    if (nobodyListens && m_listener == Listener::mayBeStarting && !m_deadline.hasExpired()) {
        // Abort clears the failed attempt so that the next connectToServer starts afresh.
        m_socket.abort();
        m_reconnect.start();
        return;
    }
    finish(Outcome::unreachable);
}

void HandoffExchange::finish(Outcome outcome)
{
    if (isFinished()) {
        return;
    }
    // The outcome is set before abort, so a disconnected signal raised by abort finds the exchange
    // finished and does nothing.
    m_outcome = outcome;
    m_timeout.stop();
    m_reconnect.stop();
    m_socket.abort();
    emit finished();
}

} // namespace velbrook

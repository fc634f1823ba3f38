#include "platform/UrlHandoffClient.h"

#include "platform/AppUrl.h"
#include "platform/HandoffFrameReader.h"
#include "platform/HandoffLogging.h"
#include "platform/PeerCredentials.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

namespace velbrook {

UrlHandoffClient::UrlHandoffClient(QString socketPath) : m_socketPath(std::move(socketPath))
{}

bool UrlHandoffClient::forward(const QString &rawUrl, std::chrono::milliseconds timeout) const
{
    if (m_socketPath.isEmpty() || !AppUrl::parse(rawUrl)) {
        return false;
    }
    const QByteArray frame = HandoffFrameReader::encode(rawUrl.toUtf8());
    if (frame.isEmpty()) {
        return false;
    }
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            break;
        }
        if (deadline.hasExpired()) {
            qCWarning(lcHandoff) << "the running app did not accept the hand-off";
            return false;
        }
        socket.abort();
        QThread::msleep(50);
    }
    // The URL may carry a sign-in code: never hand it to a socket someone else made.
    if (!PeerCredentials::isSameUser(socket.socketDescriptor())) {
        qCWarning(lcHandoff) << "the hand-off socket belongs to another user";
        return false;
    }
    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(deadline.remainingTime()))) {
            qCWarning(lcHandoff) << "the hand-off could not be written";
            return false;
        }
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(int(deadline.remainingTime()));
    }
    return true;
}

} // namespace velbrook

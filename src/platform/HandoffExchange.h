#pragma once

#include "platform/HandoffFrameReader.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace velbrook {

// One request over the hand-off socket and the running app's answer to it, without
// blocking: connect, check that the app is this user's, send the frame, read the one
// answer frame. Ends once, with finished(), at the answer, at a failure or at the
// deadline, whichever comes first.
class HandoffExchange final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HandoffExchange)

public:
    enum class Outcome {
        pending,
        accepted,
        refused,
        // Nobody of this user listens at the socket.
        unreachable,
        // Connected, but no answer came before the hang-up or the deadline.
        unanswered,
    };

    // How to meet a socket nobody listens at: end at once, or try again until the
    // deadline (an app just started opens its socket a moment later).
    enum class Listener { mustBeRunning, mayBeStarting };

    HandoffExchange(QString socketPath, QByteArray request, std::chrono::milliseconds timeout,
                    Listener listener, QObject *parent = nullptr);

    // May end before it returns (nobody listening): check isFinished() before waiting.
    void start();
    bool isFinished() const { return m_outcome != Outcome::pending; }
    Outcome outcome() const { return m_outcome; }

signals:
    void finished();

private:
    void connectOnce();
    void sendRequest();
    void readAnswer();
    void failed(QLocalSocket::LocalSocketError error);
    void finish(Outcome outcome);

    QString m_socketPath;
    QByteArray m_frame;
    Listener m_listener;
    QDeadlineTimer m_deadline;
    QLocalSocket m_socket;
    QTimer m_timeout;
    QTimer m_reconnect;
    HandoffFrameReader m_reader;
    bool m_connected = false;
    Outcome m_outcome = Outcome::pending;
};

} // namespace velbrook

#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QLocalSocket;
class QSocketNotifier;

namespace velbrook {

// The listening end of the hand-off socket. QLocalServer closes itself and removes its
// socket file when accept() fails, as it does when the process is out of descriptors;
// this listener keeps listening instead: a connection it cannot take yet waits in the
// kernel's queue and is taken once descriptors are free again.
class HandoffListener final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HandoffListener)

public:
    explicit HandoffListener(QObject *parent = nullptr);
    ~HandoffListener() override;

    // Listens at `path`, a socket file only this user may open; false when it cannot be
    // made. A file already at `path` is not replaced.
    bool listen(const QString &path);
    // Stops listening and removes the socket file.
    void close();
    bool isListening() const { return m_fd >= 0; }

signals:
    // A connection just accepted; the receiver owns the socket (its parent is the listener
    // until then).
    void newConnection(QLocalSocket *socket);

private:
    void acceptPending();

    int m_fd = -1;
    QString m_path;
    QSocketNotifier *m_notifier = nullptr;
    // While accept() fails for want of resources the notifier rests; this wakes it.
    QTimer m_retry;
    bool m_starved = false;
};

} // namespace velbrook

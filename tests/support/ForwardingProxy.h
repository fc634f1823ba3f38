/*
 * A loopback TCP relay in which each accepted client gets its own outgoing socket to the target,
 * and the two are kept together as a pair. Bytes from the server reach the client as soon as they
 * arrive. Client bytes move only in pump(), which runs on a 5 ms timer and on each client
 * readyRead. When a client disconnects, the relay pumps once more, closes the server side and
 * drops the pair. When the server disconnects, the relay closes the client.
 */
#pragma once

#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace velbrook::test {

// Forwards connections on 127.0.0.1 to the port `target` (a storage peer). Client bytes
// can be throttled so that a chunk is still on its way when the test cancels or ends the
// sender; everything forwarded is counted.
class ForwardingProxy : public QTcpServer {
public:
    explicit ForwardingProxy(quint16 target) : m_target(target)
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = nextPendingConnection()) {
                attach(client);
            }
        });
        m_tick.setInterval(5);
        connect(&m_tick, &QTimer::timeout, this, [this] { pump(); });
        m_tick.start();
    }

    qint64 bytesPerTick = 0; // 0: unthrottled
    qint64 forwarded = 0;
    std::function<void()> onForwarded;

private:
    struct Pair {
        QTcpSocket *client;
        QTcpSocket *server;
    };

    void attach(QTcpSocket *client)
    {
        // Parented to the client, so the client's deleteLater also frees this socket.
        auto *server = new QTcpSocket(client);
        // A bounded read buffer makes a throttled client's surplus wait in the kernel instead of
        // piling up here.
        client->setReadBufferSize(64 * 1024);
        server->connectToHost(QHostAddress::LocalHost, m_target);
        m_pairs.append(Pair{client, server});
        connect(server, &QTcpSocket::readyRead, client,
                [client, server] { client->write(server->readAll()); });
        connect(client, &QTcpSocket::readyRead, this, [this] { pump(); });
        connect(client, &QTcpSocket::disconnected, this, [this, client, server] {
            // pump only visits listed pairs, so it must run before removal to forward what the
            // client left.
            pump();
            server->disconnectFromHost();
            m_pairs.removeIf([client](const Pair &pair) { return pair.client == client; });
            client->deleteLater();
        });
        connect(server, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    }

    void pump()
    {
        for (const Pair &pair : std::as_const(m_pairs)) {
            // A server socket that is still connecting is skipped, and its client's bytes wait for
            // a later call.
            if (pair.server->state() != QAbstractSocket::ConnectedState) {
                continue;
            }
            // Throttled, each call moves at most bytesPerTick bytes per pair; with 1000, that is
            // about 200 KB/s from the timer alone.
            const QByteArray bytes =
                bytesPerTick > 0 ? pair.client->read(bytesPerTick) : pair.client->readAll();
            if (!bytes.isEmpty()) {
                pair.server->write(bytes);
                forwarded += bytes.size();
                if (onForwarded) {
                    onForwarded();
                }
            }
        }
    }

    quint16 m_target;
    QTimer m_tick;
    QList<Pair> m_pairs;
};

} // namespace velbrook::test

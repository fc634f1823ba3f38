// The second process of the URL hand-off tests.
//   url_handoff_peer GROUP forward URL        what a second app process does: exit 0 when forwarded
//   url_handoff_peer GROUP serve              become the running app and wait (prints "listening")
//   url_handoff_peer GROUP take-one           become the running app, take one request, print it
//                                             ("show" or the URL) and exit once it is answered
//   url_handoff_peer GROUP frames [--expect-close] HEX...
//                                             write raw frames (no checks, no cap) on one connection;
//                                             with --expect-close exit 0 only if the app hangs up
#include "platform/AppUrlRouter.h"
#include "platform/UrlHandoffClient.h"
#include "platform/UrlHandoffServer.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QtEndian>

#include <cstdio>

using namespace velbrook;

namespace {
int writeFrames(const QString &socketPath, QStringList arguments)
{
    const bool expectClose = arguments.removeAll(QStringLiteral("--expect-close")) > 0;
    QByteArray bytes;
    for (const QString &hex : arguments) {
        const QByteArray payload = QByteArray::fromHex(hex.toLatin1());
        char header[4];
        qToBigEndian(static_cast<quint32>(payload.size()), header);
        bytes += QByteArray(header, 4) + payload;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(3000)) {
        return 2;
    }
    socket.write(bytes);
    while (socket.bytesToWrite() > 0 && socket.state() == QLocalSocket::ConnectedState) {
        socket.waitForBytesWritten(3000);
    }
    if (expectClose) {
        return socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(3000) ? 0 : 1;
    }
    socket.disconnectFromServer();
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.size() < 2) {
        return 64;
    }
    const QString group = arguments.takeFirst();
    const QString mode = arguments.takeFirst();
    AppUrlRouter router;
    UrlHandoffServer server(router, group);

    if (mode == QLatin1String("forward") && arguments.size() == 1) {
        if (server.start() != UrlHandoffServer::StartResult::anotherInstanceRuns) {
            return 3;
        }
        return UrlHandoffClient(server.socketPath()).forward(arguments.first()) ? 0 : 1;
    }
    if (mode == QLatin1String("serve")) {
        if (server.start() != UrlHandoffServer::StartResult::listening) {
            return 3;
        }
        std::puts("listening");
        std::fflush(stdout);
        return app.exec();
    }
    if (mode == QLatin1String("take-one")) {
        if (server.start() != UrlHandoffServer::StartResult::listening) {
            return 3;
        }
        const auto took = [&server](const QString &request) {
            std::printf("%s\n", qPrintable(request));
            std::fflush(stdout);
            // After the server has written its answer, which it does once this returns.
            QMetaObject::invokeMethod(
                &server,
                [&server] {
                    for (QLocalSocket *socket : server.findChildren<QLocalSocket *>()) {
                        socket->flush();
                    }
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        };
        QObject::connect(&router, &AppUrlRouter::urlOpened, &router,
                         [took](const AppUrl &url) { took(url.text()); });
        QObject::connect(&router, &AppUrlRouter::showRequested, &router,
                         [took] { took(QStringLiteral("show")); });
        return app.exec();
    }
    if (mode == QLatin1String("frames")) {
        return writeFrames(server.socketPath(), arguments);
    }
    return 64;
}

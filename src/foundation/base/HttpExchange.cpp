#include "foundation/base/HttpExchange.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QTimer>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>

namespace velbrook {

namespace {
// Qt offers no switch for TCP_NODELAY on the sockets of its HTTP connections and keeps
// Nagle's algorithm on. It writes a body 16 KiB at a time, so the body's last segment is
// held until the server acknowledges the one before, which a server delays by up to
// 40 ms: on loopback, with 6 MiB chunks, that stall took about as long as sending the
// chunk. The socket is found among this process's descriptors by its peer: the port
// and, for an address literal, the address. Another connection of this process to the
// same port may get the option too, which does it no harm.
void setLowDelay(const QUrl &url)
{
    const int port = url.port(url.scheme() == u"https" ? 443 : 80);
    const QHostAddress literal(url.host());
    DIR *const descriptors = opendir("/proc/self/fd");
    if (!descriptors) {
        return;
    }
    while (const dirent *entry = readdir(descriptors)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == dirfd(descriptors)) {
            continue;
        }
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr *>(&peer), &length) != 0) {
            continue;
        }
        int peerPort = -1;
        if (peer.ss_family == AF_INET) {
            peerPort = ntohs(reinterpret_cast<const sockaddr_in *>(&peer)->sin_port);
        } else if (peer.ss_family == AF_INET6) {
            peerPort = ntohs(reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_port);
        }
        int type = 0;
        socklen_t typeLength = sizeof type;
        if (peerPort != port ||
            getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 ||
            type != SOCK_STREAM) {
            continue;
        }
        if (!literal.isNull() && !literal.isEqual(QHostAddress(reinterpret_cast<const sockaddr *>(&peer)),
                                                  QHostAddress::ConvertV4MappedToIPv4)) {
            continue;
        }
        const int on = 1;
        setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    closedir(descriptors);
}

} // namespace

QCoro::Task<HttpResponse> HttpExchange::send(QNetworkAccessManager &network) const
{
    if (cancellation) {
        cancellation->throwIfCancelled();
    }
    QNetworkRequest outgoing = request;
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    outgoing.setTransferTimeout(0); // our own timer below, so a time-out is told apart from a cancel

    if (lowDelay) {
        setLowDelay(outgoing.url()); // a connection kept open from an earlier request
    }
    // Sent as a custom verb, a HEAD answer that announces a body (chunked or with a length)
    // makes Qt wait for that body until the server closes the connection.
    QNetworkReply *const started = method == "HEAD" && !body ? network.head(outgoing)
                                   : body ? network.sendCustomRequest(outgoing, method, *body)
                                          : network.sendCustomRequest(outgoing, method);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        started, [](QNetworkReply *r) { r->deleteLater(); });

    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
        timedOut = true;
        r->abort();
    });
    if (timeout.count() > 0) {
        timer.start(timeout);
        if (timeoutIsIdle) {
            const auto restart = [&timer] {
                timer.start();
            };
            QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &timer, restart);
            QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &timer, restart);
        }
    }
    if (lowDelay) {
        // A new connection is open once the first body bytes have gone out.
        QObject::connect(
            reply.get(), &QNetworkReply::uploadProgress, reply.get(),
            [url = outgoing.url()] { setLowDelay(url); }, Qt::SingleShotConnection);
    }
    if (onUploadProgress) {
        QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(), onUploadProgress);
    }
    bool tooLarge = false;
    if (maximumBodyBytes) {
        // Qt keeps every received byte until it is read, so the unread count is the body so far.
        // A HEAD answer announces the length of a body it never sends.
        const auto checkSize = [&tooLarge, limit = *maximumBodyBytes, head = method == "HEAD",
                                r = reply.get()] {
            const QVariant announced = head ? QVariant() : r->header(QNetworkRequest::ContentLengthHeader);
            if (!tooLarge &&
                ((announced.isValid() && announced.toLongLong() > limit) || r->bytesAvailable() > limit)) {
                tooLarge = true;
                r->abort();
            }
        };
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), checkSize);
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), checkSize);
    }
    QMetaObject::Connection onCancel;
    if (cancellation) {
        onCancel = QObject::connect(cancellation.get(), &CancellationToken::cancelled, reply.get(),
                                    [r = reply.get()] { r->abort(); });
    }

    if (!reply->isFinished()) {
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    }
    timer.stop();
    QObject::disconnect(onCancel);

    if (cancellation && cancellation->isCancelled()) {
        throw CancellationError();
    }
    if (timedOut) {
        throw HttpTransportError(HttpTransportError::Kind::timedOut, QNetworkReply::TimeoutError);
    }
    if (tooLarge || (maximumBodyBytes && reply->bytesAvailable() > *maximumBodyBytes)) {
        throw HttpTransportError(HttpTransportError::Kind::bodyTooLarge,
                                 QNetworkReply::OperationCanceledError);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw HttpTransportError(HttpTransportError::kindOf(reply->error()), reply->error());
    }
    HttpResponse response;
    response.status = status.toInt();
    response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    co_return response;
}

} // namespace velbrook

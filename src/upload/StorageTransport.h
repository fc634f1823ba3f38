#pragma once

#include "foundation/base/HttpResponse.h"
#include "foundation/base/HttpTransportError.h"
#include "upload/StorageChannel.h"
#include "upload/StorageRequest.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

#include <curl/curl.h>

class QNetworkAccessManager;
class QSocketNotifier;

namespace velbrook {

// Sends the uploader's requests to the signed storage address with libcurl, so that a
// chunk goes out from the page cache in large writes on a socket of our own.
//
// The transfers run on libcurl's multi interface, driven by socket notifiers and a timer
// of the thread that owns the transport (the main thread). That thread never blocks:
// sockets are non-blocking and libcurl resolves names on threads of its own. Progress,
// cancellation and results then stay on the uploader's thread without locks or hand-offs
// between threads, and a cancel removes the transfer at once. Callers' code is never run
// from inside a libcurl callback.
//
// Rules of every request: a redirect is never followed (a 3xx is the answer); only https,
// or http to this machine's loopback; only those two protocols; no "Expect: 100-continue"
// wait; the proxy is the one the Qt session would use for the same address. A request
// times out once no byte of its body has left for `idleTimeout` (counted from its start,
// so a request without a body has that long in all): a stalled body, and an answer that
// never comes or trickles in a few bytes at a time, end alike. Received bytes never
// count as movement; libcurl's own low-speed rule counts them, so it is not used.
// A time-out throws HttpTransportError(timedOut), a cancellation
// CancellationError; libcurl's failures become HttpTransportError with the Qt network
// error of the same meaning, so the uploader's retry rules read them unchanged.
class StorageTransport : public QObject {
    Q_OBJECT

public:
    explicit StorageTransport(QNetworkAccessManager &session,
                              std::chrono::milliseconds idleTimeout = std::chrono::seconds(60));
    ~StorageTransport() override;

    // Requests on one channel must not overlap. Throws VelbrookError::storage when the
    // body's file region cannot be read whole.
    virtual QCoro::Task<StorageResponse> send(StorageChannel &channel, StorageRequest request);

    // What a libcurl failure means in the uploader's terms. `osErrno` tells an unreachable
    // network from a refused connection.
    static HttpTransportError transportError(CURLcode code, long osErrno = 0, bool viaProxy = false);

private:
    struct Transfer;
    struct Proxy;
    struct SocketWatch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    static int onSocket(CURL *handle, curl_socket_t socket, int what, void *transport, void *);
    static int onTimer(CURLM *, long milliseconds, void *transport);
    void watch(curl_socket_t socket, int what);
    void drive(curl_socket_t socket, int events);
    void noteProgress();
    void checkIdle(Transfer *transfer);
    void collectFinished();
    void end(Transfer *transfer, bool timedOut);
    Proxy proxyFor(const QUrl &url) const;

    QNetworkAccessManager &m_session;
    std::chrono::milliseconds m_idleTimeout;
    CURLM *m_multi;
    QTimer m_timer;
    QHash<curl_socket_t, SocketWatch> m_sockets;
    QList<Transfer *> m_active;
};

} // namespace velbrook

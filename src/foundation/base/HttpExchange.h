#pragma once

#include "foundation/base/CancellationToken.h"
#include "foundation/base/HttpResponse.h"
#include "foundation/base/HttpTransportError.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace velbrook {

// One request with an exact method, headers and body. Redirects are never followed:
// a 3xx comes back as a response, so a token or key never travels to another origin.
// A time-out throws HttpTransportError(timedOut); a cancellation aborts the request
// and throws CancellationError, so the two stay apart.
struct HttpExchange {
    explicit HttpExchange(QNetworkRequest outgoing) : request(std::move(outgoing)) {}

    QNetworkRequest request;
    QByteArray method = "GET";
    std::optional<QByteArray> body;
    std::chrono::milliseconds timeout = std::chrono::seconds(30);
    // When true the time-out counts from the last bytes sent or received rather than from
    // the start, so a large body on a slow line is not cut off while it still moves.
    bool timeoutIsIdle = false;
    // When true the connection that carries the request sends small segments at once
    // (TCP_NODELAY). Worth it for a large body: Qt's connections keep Nagle's algorithm
    // on, so the body's last segment waits for the server's delayed acknowledgement.
    bool lowDelay = false;
    // A body larger than this aborts the request as soon as it is known to be so (from the
    // announced length or the bytes received) and throws HttpTransportError(bodyTooLarge),
    // so an answer from an outside server cannot fill the memory.
    std::optional<qint64> maximumBodyBytes;
    std::shared_ptr<CancellationToken> cancellation;
    // Called with the body bytes sent so far and the body's size while the body goes out.
    std::function<void(qint64 sent, qint64 total)> onUploadProgress;

    QCoro::Task<HttpResponse> send(QNetworkAccessManager &network) const;
};

} // namespace velbrook

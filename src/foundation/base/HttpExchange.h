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
    // A body larger than this aborts the request as soon as it is known to be so (from the
    // announced length or the bytes received) and throws HttpTransportError(bodyTooLarge),
    // so an answer from an outside server cannot fill the memory.
    std::optional<qint64> maximumBodyBytes;
    std::shared_ptr<CancellationToken> cancellation;

    QCoro::Task<HttpResponse> send(QNetworkAccessManager &network) const;
};

} // namespace velbrook

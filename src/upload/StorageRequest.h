#pragma once

#include "foundation/base/CancellationToken.h"
#include "foundation/base/HttpResponse.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace velbrook {

// One request of the storage conversation, as StorageTransport sends it: exact method and
// headers, and for a chunk a region of the staged file as the body.
struct StorageRequest {
    // Read from the file as the body goes out, so a chunk is never held in memory whole.
    // The descriptor stays owned by the caller and open until the request has ended.
    struct Body {
        int descriptor = -1;
        qint64 offset = 0;
        qint64 length = 0;
    };

    QByteArray method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<Body> body;
    // Called with the body bytes sent so far and the body's length while the body goes out.
    std::function<void(qint64 sent, qint64 total)> onUploadProgress;
    std::shared_ptr<CancellationToken> cancellation;
};

// The storage's answer to a StorageRequest.
struct StorageResponse : HttpResponse {
    // Body bytes that left before the answer ended the request. Fewer than the body's
    // length when the storage answered early: libcurl then stops sending without an error.
    qint64 bodyBytesSent = 0;
};

} // namespace velbrook

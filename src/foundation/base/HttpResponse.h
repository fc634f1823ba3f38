#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>

#include <optional>

namespace velbrook {

// An HTTP answer of any status (3xx, 4xx and 5xx included).
struct HttpResponse {
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // Case-insensitive header lookup; nothing when absent.
    std::optional<QByteArray> header(const QByteArray &name) const;
};

} // namespace velbrook

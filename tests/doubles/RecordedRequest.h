#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <optional>

namespace velbrook::doubles {

// One request as a double received it, kept in its log.
struct RecordedRequest {
    QByteArray method;
    QString path;  // decoded path, e.g. "/storage/v1/upload/resumable/sign"
    QString query; // the query exactly as sent (percent-encoded, without "?")
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 bodySize = 0;
    QDateTime at; // wall-clock time of arrival (UTC)

    // Header lookup ignores the letter case of the name.
    std::optional<QByteArray> header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return std::nullopt;
    }
    bool hasHeader(const QByteArray &name) const { return header(name).has_value(); }
    QUrlQuery queryItems() const { return QUrlQuery(query); }
};

} // namespace velbrook::doubles

#pragma once

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <optional>

namespace velbrook::doubles {

// What a plain QNetworkAccessManager exchange came back with. For the doubles' own
// tests: deliberately independent of the program's HTTP code.
struct PlainReply {
    int status = 0; // 0 when no HTTP answer arrived
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool timedOut = false;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    std::optional<QByteArray> header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return std::nullopt;
    }
};

// Sends one request with exactly these headers, follows no redirect, and spins a local
// event loop (the doubles answer from this same thread) until the answer or `timeoutMs`.
inline PlainReply plainRequest(QNetworkAccessManager &network, const QByteArray &method, const QUrl &url,
                               const QList<QPair<QByteArray, QByteArray>> &headers = {},
                               const QByteArray &body = {}, int timeoutMs = 5000)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : headers) {
        request.setRawHeader(name, value);
    }
    QNetworkReply *reply =
        method == "HEAD" ? network.head(request) : network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    if (!reply->isFinished()) {
        loop.exec();
    }
    PlainReply result;
    result.timedOut = timedOut;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    if (reply->isOpen()) {
        result.body = reply->readAll();
    }
    result.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return result;
}

} // namespace velbrook::doubles

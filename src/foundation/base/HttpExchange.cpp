#include "foundation/base/HttpExchange.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QTimer>

namespace velbrook {

QCoro::Task<HttpResponse> HttpExchange::send(QNetworkAccessManager &network) const
{
    if (cancellation) {
        cancellation->throwIfCancelled();
    }
    QNetworkRequest outgoing = request;
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    outgoing.setTransferTimeout(0); // our own timer below, so a time-out is told apart from a cancel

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

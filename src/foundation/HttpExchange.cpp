/*
 * Sends one HTTP request through a QNetworkAccessManager as a coroutine and turns the reply into
 * an HttpResponse or an exception. send() checks the cancellation token, copies the request with
 * manual redirects and Qt's transfer timeout switched off, then arms a single-shot timer and a
 * cancel hook that each abort the reply. After the reply finishes, cancellation is reported before
 * a time-out, and a time-out before a transport error. Any reply carrying an HTTP status, 4xx and
 * 5xx included, comes back as a response. header() looks headers up by name, ignoring case.
 */
#include "foundation/HttpExchange.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QTimer>

namespace velbrook {

std::optional<QByteArray> HttpResponse::header(const QByteArray &name) const
{
    // Scans in the order the reply listed them and returns the first match, so a repeated header
    // yields only its first value.
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
            return pair.second;
        }
    }
    return std::nullopt;
}

namespace {
// Maps refused, unresolved, dropped or session-level failures and a failed TLS handshake to
// connectionFailed; every other Qt code, OperationCanceledError included, maps to other.
HttpTransportError::Kind kindOf(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::SslHandshakeFailedError:
        return HttpTransportError::Kind::connectionFailed;
    default:
        return HttpTransportError::Kind::other;
    }
}
} // namespace

// The message depends only on whether kind is timedOut; the precise Qt code stays available
// separately in m_code.
HttpTransportError::HttpTransportError(Kind kind, QNetworkReply::NetworkError code)
    : std::runtime_error(kind == Kind::timedOut ? "the request timed out" : "the request failed"),
      m_kind(kind), m_code(code)
{}

QCoro::Task<HttpResponse> HttpExchange::send(QNetworkAccessManager &network) const
{
    // A token that is already cancelled throws here, before any reply is created or any timer is
    // armed.
    if (cancellation) {
        cancellation->throwIfCancelled();
    }
    QNetworkRequest outgoing = request;
    // Redirects are not followed, so a 3xx answer comes back to the caller as an ordinary response
    // with its Location header.
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    outgoing.setTransferTimeout(0); // our own timer below, so a time-out is told apart from a cancel

    // Sent as a custom verb, a HEAD answer that announces a body (chunked or with a length)
    // makes Qt wait for that body until the server closes the connection.
    QNetworkReply *const started = method == "HEAD" && !body ? network.head(outgoing)
                                   : body ? network.sendCustomRequest(outgoing, method, *body)
                                          : network.sendCustomRequest(outgoing, method);
    // Released through deleteLater, so the reply is destroyed from the event loop rather than
    // inside its own signal handling, whether send returns normally or throws.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        started, [](QNetworkReply *r) { r->deleteLater(); });

    // Both the timer and a cancel end the reply through abort(), which reports
    // OperationCanceledError either way; this flag, set only by the timer, tells the two apart
    // afterwards.
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    // The reply is the connection's context, so the connection goes away with the reply.
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
        timedOut = true;
        r->abort();
    });
    // A zero or negative timeout leaves the timer unstarted, so the request may wait without
    // limit.
    if (timeout.count() > 0) {
        timer.start(timeout);
        // Each progress signal restarts the timer with its original interval, so the limit bounds
        // silence rather than total time: with a 30-second timeout, a five-minute upload that
        // reports progress every second never times out.
        if (timeoutIsIdle) {
            const auto restart = [&timer] {
                timer.start();
            };
            QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &timer, restart);
            QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &timer, restart);
        }
    }
    if (onUploadProgress) {
        // Progress is forwarded straight from the reply, with the reply as the connection's
        // context.
        QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(), onUploadProgress);
    }
    // Kept so it can be disconnected once the reply finishes; a later cancel of a shared token
    // then no longer reaches this reply, which lives on until deleteLater runs.
    QMetaObject::Connection onCancel;
    if (cancellation) {
        onCancel = QObject::connect(cancellation.get(), &CancellationToken::cancelled, reply.get(),
                                    [r = reply.get()] { r->abort(); });
    }

    // A reply that has already finished will not emit finished again, so waiting for it would
    // never resume.
    if (!reply->isFinished()) {
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    }
    // Stopping here keeps a late timeout from aborting the reply or setting timedOut after the
    // result has been decided.
    timer.stop();
    QObject::disconnect(onCancel);

    // Checked first, so a token cancelled while the timer also fired, or even after a successful
    // finish, still ends in CancellationError.
    if (cancellation && cancellation->isCancelled()) {
        throw CancellationError();
    }
    if (timedOut) {
        throw HttpTransportError(HttpTransportError::Kind::timedOut, QNetworkReply::TimeoutError);
    }
    // Only a reply without any HTTP status counts as a transport failure; a server's error status
    // is returned for the caller to judge.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw HttpTransportError(kindOf(reply->error()), reply->error());
    }
    HttpResponse response;
    response.status = status.toInt();
    response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    co_return response;
}

} // namespace velbrook

/*
 * Client side of the hand-off. Each call builds one HandoffExchange for a single request and waits
 * for its finished signal: forward and show wait in a nested QEventLoop, and send awaits it as a
 * coroutine. A malformed URL is turned away before any connection is made.
 */
#include "platform/UrlHandoffClient.h"

#include "platform/AppUrl.h"
#include "platform/HandoffLogging.h"
#include "platform/HandoffMessages.h"

#include <QCoro/QCoroSignal>
#include <QEventLoop>

namespace velbrook {

UrlHandoffClient::UrlHandoffClient(QString socketPath) : m_socketPath(std::move(socketPath))
{}

bool UrlHandoffClient::forward(const QString &rawUrl, std::chrono::milliseconds timeout) const
{
    if (!AppUrl::parse(rawUrl)) {
        return false;
    }
    return exchange(rawUrl.toUtf8(), timeout) == Outcome::accepted;
}

bool UrlHandoffClient::show(std::chrono::milliseconds timeout) const
{
    return exchange(HandoffMessages::show(), timeout) == Outcome::accepted;
}

UrlHandoffClient::Outcome UrlHandoffClient::exchange(const QByteArray &request,
                                                     std::chrono::milliseconds timeout) const
{
    // The blocking path always passes mayBeStarting, because a second process may find the lock
    // taken before the running app's socket listens.
    HandoffExchange exchange(m_socketPath, request, timeout, Listener::mayBeStarting);
    QEventLoop loop;
    QObject::connect(&exchange, &HandoffExchange::finished, &loop, &QEventLoop::quit);
    exchange.start();
    // start can finish at once, emitting finished before the loop runs; exec would then wait with
    // nothing left to end it, so it is skipped.
    if (!exchange.isFinished()) {
        loop.exec();
    }
    if (exchange.outcome() != Outcome::accepted) {
        qCWarning(lcHandoff) << "the running app did not accept the hand-off";
    }
    return exchange.outcome();
}

QCoro::Task<UrlHandoffClient::Outcome>
UrlHandoffClient::send(QString rawUrl, std::chrono::milliseconds timeout, Listener listener) const
{
    if (!AppUrl::parse(rawUrl)) {
        // A malformed URL counts as refused without any connection being made.
        co_return Outcome::refused;
    }
    HandoffExchange exchange(m_socketPath, rawUrl.toUtf8(), timeout, listener);
    exchange.start();
    if (!exchange.isFinished()) {
        co_await qCoro(&exchange, &HandoffExchange::finished);
    }
    co_return exchange.outcome();
}

} // namespace velbrook

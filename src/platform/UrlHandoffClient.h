#pragma once

#include "platform/HandoffExchange.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

namespace velbrook {

// The other end of the URL hand-off: sends one request to the running app and waits for
// its answer. True, or accepted, only once the app has the request.
class UrlHandoffClient {
public:
    using Outcome = HandoffExchange::Outcome;
    using Listener = HandoffExchange::Listener;

    static constexpr std::chrono::milliseconds defaultTimeout = std::chrono::seconds(3);

    explicit UrlHandoffClient(QString socketPath);

    // For a second app process, which has nothing else to do meanwhile: they wait for the
    // answer in an event loop of their own, for at most `timeout`. The app may hold its
    // lock a moment before its socket listens.
    //
    // Hands `rawUrl` over when it is a well-formed app URL.
    bool forward(const QString &rawUrl, std::chrono::milliseconds timeout = defaultTimeout) const;
    // Asks the running app to bring its window forward and change nothing else.
    bool show(std::chrono::milliseconds timeout = defaultTimeout) const;

    // Hands `rawUrl` over without blocking.
    QCoro::Task<Outcome> send(QString rawUrl, std::chrono::milliseconds timeout, Listener listener) const;

private:
    Outcome exchange(const QByteArray &request, std::chrono::milliseconds timeout) const;

    QString m_socketPath;
};

} // namespace velbrook

#pragma once

#include "foundation/crash/CrashEndpoint.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QThread;

namespace velbrook {

// Sends envelopes from a thread of its own, so that neither a busy nor a hung main
// thread holds reports back and sending never blocks the caller. Safe to use from any
// thread.
class CrashTransport {
public:
    enum class Outcome {
        delivered,
        // The tracker answered and will never take this envelope (4xx other than 429).
        refused,
        // No answer, a server error or a rate limit: worth trying again later.
        retryLater,
    };

    CrashTransport(CrashEndpoint endpoint, QString client);
    // Stops the thread, leaving whatever is still in flight unsent.
    ~CrashTransport();

    CrashTransport(const CrashTransport &) = delete;
    CrashTransport &operator=(const CrashTransport &) = delete;

    // `finished` runs on the transport's thread.
    void send(QByteArray envelope, std::function<void(Outcome)> finished = {});

    // Waits until everything handed to send() has finished; false on time-out.
    bool flush(std::chrono::milliseconds timeout);

    struct State;

private:
    std::shared_ptr<State> m_state;
    QThread *m_thread = nullptr;
};

} // namespace velbrook

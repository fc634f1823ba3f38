#pragma once

#include "upload/TUSProgressStream.h"

#include <functional>
#include <limits>
#include <memory>

namespace velbrook {

// Watches one chunk request: thins the body-sent reports to one per half second of
// uptime (plus the last one) and writes them to the chunk's progress stream until the
// request has ended. Redirects are refused by StorageTransport for every request.
// Lives on the thread of the storage transport, as does the stream.
class TUSRequestDelegate {
public:
    using Uptime = std::function<double()>;

    explicit TUSRequestDelegate(std::shared_ptr<TUSProgressStream> progress, Uptime uptime = systemUptime);

    void reportProgress(qint64 sent, qint64 expected);
    // The request has ended: later reports are dropped and the stream is closed.
    void finish();

    // Seconds on a monotonic clock.
    static double systemUptime();

private:
    std::shared_ptr<TUSProgressStream> m_progress;
    Uptime m_uptime;
    double m_lastReport = -std::numeric_limits<double>::infinity();
    bool m_finished = false;
};

} // namespace velbrook

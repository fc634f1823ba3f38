#include "share_window/ShareRevalidationLoop.h"

namespace velbrook {

ShareRevalidationLoop::ShareRevalidationLoop(Check check, std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent), m_check(std::move(check)), m_interval(interval)
{}

ShareRevalidationLoop::~ShareRevalidationLoop()
{
    m_stop->cancel();
}

void ShareRevalidationLoop::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    run(m_check, m_interval, m_stop);
}

QCoro::Task<> ShareRevalidationLoop::run(Check check, std::chrono::milliseconds interval,
                                         std::shared_ptr<CancellationToken> stop)
{
    while (!stop->isCancelled()) {
        try {
            auto waiting = sleepFor(interval, stop);
            co_await std::move(waiting);
        } catch (const CancellationError &) {
            co_return;
        }
        try {
            auto checking = check();
            co_await std::move(checking);
        } catch (...) {
            // The check reports through its model; the loop goes on.
        }
    }
}

} // namespace velbrook

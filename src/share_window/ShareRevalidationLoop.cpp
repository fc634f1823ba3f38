/*
 * Runs a check over and over through one single-shot timer. start() arms the timer once, each
 * timeout runs the check as a coroutine, and the timer is armed again only when that check has
 * ended.
 */
#include "share_window/ShareRevalidationLoop.h"

namespace velbrook {

ShareRevalidationLoop::ShareRevalidationLoop(Check check, std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent), m_check(std::move(check))
{
    m_wait.setSingleShot(true);
    m_wait.setTimerType(Qt::PreciseTimer);
    m_wait.setInterval(interval);
    // The coroutine gets its own copy of the check and a guarded pointer, so a check in flight
    // keeps working after the loop is destroyed.
    connect(&m_wait, &QTimer::timeout, this, [this] { runCheck(m_check, this); });
}

void ShareRevalidationLoop::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    m_wait.start();
}

QCoro::Task<> ShareRevalidationLoop::runCheck(Check check, QPointer<ShareRevalidationLoop> loop)
{
    try {
        // Calling check() is inside the try as well, so a throw before any task exists is caught
        // too.
        auto checking = check();
        co_await std::move(checking);
    } catch (...) {
        // The check reports through its model; the loop goes on.
    }
    // The QPointer is null once the loop is gone; then nothing re-arms and the cycle stops.
    if (loop) {
        loop->m_wait.start();
    }
}

} // namespace velbrook

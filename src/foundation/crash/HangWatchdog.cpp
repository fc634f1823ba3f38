/*
 * Detects a stalled main thread by timing one queued call at a time. The watch thread wakes every
 * interval. With no ping outstanding it posts one to the application; otherwise it checks how long
 * the pending ping has waited. The main-thread lambda clears the outstanding and reported flags
 * and marks that the loop has answered. State is held by shared pointer, so a ping still queued
 * when the watchdog is destroyed stays valid.
 */
#include "foundation/crash/HangWatchdog.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace velbrook {

struct HangWatchdog::State {
    std::atomic<bool> answeredOnce{false};
    std::atomic<bool> pingOutstanding{false};
    std::atomic<bool> reportedThisEpisode{false};

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
};

HangWatchdog::HangWatchdog(std::chrono::milliseconds threshold, std::function<void()> onHang)
    : m_threshold(threshold), m_onHang(std::move(onHang)), m_state(std::make_shared<State>())
{
    // With no application nothing could answer pings, so no thread starts and the destructor finds
    // nothing to join.
    if (QCoreApplication::instance()) {
        m_thread = std::thread([this] { watch(); });
    }
}

HangWatchdog::~HangWatchdog()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void HangWatchdog::watch()
{
    using Clock = std::chrono::steady_clock;
    // A sixth of the threshold, kept between 10 and 500 ms: 3 s gives 500 ms, 2 s about 333 ms,
    // and 30 ms gives 10 ms. A hang is therefore reported between one threshold and one threshold
    // plus an interval after its ping.
    const auto interval =
        std::clamp(m_threshold / 6, std::chrono::milliseconds(10), std::chrono::milliseconds(500));
    const QPointer<QCoreApplication> application = QCoreApplication::instance();
    Clock::time_point pingSent;

    std::unique_lock lock(m_state->mutex);
    while (!m_state->wake.wait_for(lock, interval, [this] { return m_state->stopping; })) {
        const Clock::time_point now = Clock::now();
        if (!m_state->pingOutstanding) {
            // The application is gone, so the thread ends; the destructor still joins it.
            if (!application) {
                return;
            }
            m_state->pingOutstanding = true;
            pingSent = now;
            QMetaObject::invokeMethod(
                application.data(),
                [state = m_state] {
                    state->reportedThisEpisode = false;
                    state->answeredOnce = true;
                    state->pingOutstanding = false;
                },
                Qt::QueuedConnection);
        } else if (m_state->answeredOnce && !m_state->reportedThisEpisode && now - pingSent >= m_threshold) {
            m_state->reportedThisEpisode = true;
            // Released so a slow callback does not hold off the destructor's stop request.
            lock.unlock();
            m_onHang();
            lock.lock();
        }
    }
}

} // namespace velbrook

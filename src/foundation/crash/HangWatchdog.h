#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace velbrook {

// Watches the main thread from a thread of its own: it keeps one small call queued to
// the application's event loop and calls `onHang` (on the watchdog's thread) when that
// call has waited for `threshold`. Once per episode: the next report needs the main
// thread to have answered in between. Nothing is reported before the event loop has
// answered once, so start-up work before the loop runs is not taken for a hang.
class HangWatchdog {
public:
    // Needs a QCoreApplication; without one it watches nothing.
    HangWatchdog(std::chrono::milliseconds threshold, std::function<void()> onHang);
    ~HangWatchdog();

    HangWatchdog(const HangWatchdog &) = delete;
    HangWatchdog &operator=(const HangWatchdog &) = delete;

    struct State;

private:
    void watch();

    std::chrono::milliseconds m_threshold;
    std::function<void()> m_onHang;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace velbrook

#pragma once

#include <QDateTime>

#include <chrono>

namespace velbrook {

// Source of the current time. Everything that compares times takes a Clock so
// tests can move time without sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // What timeouts and budgets count on: it never steps when the wall clock is set
    // (by hand or by NTP), so a bound lasts as long as it says.
    virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;

    // The process-wide wall clock (UTC) and the system's monotonic clock.
    static const Clock &system();
};

} // namespace velbrook

#pragma once

#include <QDateTime>

namespace velbrook {

// Source of the current time. Everything that compares times takes a Clock so
// tests can move time without sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The process-wide wall clock (UTC).
    static const Clock &system();
};

} // namespace velbrook

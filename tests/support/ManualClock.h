#pragma once

#include "foundation/base/Clock.h"

namespace velbrook::test {

// A clock that only moves when the test moves it. Advancing moves both readings, as
// time passing does; `set` moves the wall clock alone, as setting it by hand or by NTP does.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC)) : m_now(start) {}

    QDateTime now() const override { return m_now; }
    std::chrono::steady_clock::time_point monotonicNow() const override { return m_monotonic; }
    void set(const QDateTime &time) { m_now = time; }
    void advance(qint64 seconds) { advanceMilliseconds(seconds * 1000); }
    void advanceMilliseconds(qint64 milliseconds)
    {
        m_now = m_now.addMSecs(milliseconds);
        m_monotonic += std::chrono::milliseconds(milliseconds);
    }

private:
    QDateTime m_now;
    std::chrono::steady_clock::time_point m_monotonic;
};

} // namespace velbrook::test

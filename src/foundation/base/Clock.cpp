/*
 * Supplies the real clock behind Clock::system(): UTC wall time and the steady clock.
 */
#include "foundation/base/Clock.h"

namespace velbrook {

namespace {
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::chrono::steady_clock::time_point monotonicNow() const override
    {
        return std::chrono::steady_clock::now();
    }
};
} // namespace

const Clock &Clock::system()
{
    // Built once on first call and shared by every caller.
    static const SystemClock clock;
    return clock;
}

} // namespace velbrook

/*
 * Tests ShareRevalidationLoop with a check that sleeps 30 ms against a 10 ms interval. Checks must
 * not overlap, even when start() is called twice. The loop must stop with its owner while letting
 * a running check finish, and nothing may run before the first interval passes. One shared Checks
 * record, held by each lambda and coroutine, outlives the loop.
 */
#include "foundation/base/CancellationToken.h"
#include "share_window/ShareRevalidationLoop.h"

#include <QTest>

#include <algorithm>
#include <memory>

using namespace velbrook;
using namespace std::chrono_literals;

namespace {

struct Checks {
    int started = 0;
    int running = 0;
    // The highest value running reached at any start; more than 1 means two checks overlapped.
    int mostAtOnce = 0;
};

// A check that takes three times the loop's interval.
QCoro::Task<> slowCheck(std::shared_ptr<Checks> checks)
{
    ++checks->started;
    ++checks->running;
    checks->mostAtOnce = std::max(checks->mostAtOnce, checks->running);
    auto waiting = sleepFor(30ms, nullptr);
    co_await std::move(waiting);
    --checks->running;
}

} // namespace

class TestShareRevalidationLoop : public QObject {
    Q_OBJECT

private slots:
    void slowChecksNeverOverlap()
    {
        auto checks = std::make_shared<Checks>();
        ShareRevalidationLoop loop([checks] { return slowCheck(checks); }, 10ms);
        loop.start();
        loop.start();

        QTRY_VERIFY(checks->started >= 5);
        // Five starts at a 10 ms interval with 30 ms checks give several chances to overlap.
        QCOMPARE(checks->mostAtOnce, 1);
    }

    void endsWithItsOwnerAndLetsTheCheckFinish()
    {
        auto checks = std::make_shared<Checks>();
        auto owner = std::make_unique<QObject>();
        auto *loop = new ShareRevalidationLoop([checks] { return slowCheck(checks); }, 10ms, owner.get());
        loop->start();
        QTRY_COMPARE(checks->running, 1);

        // Destroys the owner while a check is still running.
        owner.reset();

        QTRY_COMPARE(checks->running, 0);
        const int started = checks->started;
        // 100 ms is ten intervals, time enough for further starts had the loop lived on.
        QTest::qWait(100);
        QCOMPARE(checks->started, started);
    }

    void waitsBeforeTheFirstCheck()
    {
        auto checks = std::make_shared<Checks>();
        ShareRevalidationLoop loop([checks] { return slowCheck(checks); }, 10s);
        loop.start();
        // 50 ms is far short of the 10 s interval.
        QTest::qWait(50);
        QCOMPARE(checks->started, 0);
    }
};

QTEST_GUILESS_MAIN(TestShareRevalidationLoop)
#include "TestShareRevalidationLoop.moc"

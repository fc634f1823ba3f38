#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace velbrook {

// Runs one check, waits, runs the next: each check starts only after the one before it
// has finished and the interval has passed since, however long a check takes, so two
// never overlap (a repeating timer would start the next one on time, over a slow one).
// The loop ends with its owner; a check in flight then finishes on its own.
class ShareRevalidationLoop final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareRevalidationLoop)

public:
    using Check = std::function<QCoro::Task<>()>;

    ShareRevalidationLoop(Check check, std::chrono::milliseconds interval, QObject *parent = nullptr);

    // Once; a second call does nothing.
    void start();

private:
    static QCoro::Task<> runCheck(Check check, QPointer<ShareRevalidationLoop> loop);

    Check m_check;
    // The wait is a timer the loop owns, not a coroutine asleep: the program may end
    // with no turn of the event loop left to wake a sleeper, which would be stranded.
    QTimer m_wait;
    bool m_started = false;
};

} // namespace velbrook

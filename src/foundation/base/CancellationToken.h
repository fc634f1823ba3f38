#pragma once

#include "foundation/base/CancellationError.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace velbrook {

// A cancellation flag that work checks between steps and listens to while it waits:
// cancelling ends sleeps early and aborts the request in flight. Shared by the one
// who cancels and the work, so it is handed around as a shared pointer. Cancelled on
// the thread it lives in; work on another thread may check it.
class CancellationToken : public QObject {
    Q_OBJECT

public:
    static std::shared_ptr<CancellationToken> create() { return std::make_shared<CancellationToken>(); }

    bool isCancelled() const { return m_cancelled; }
    void cancel();

    // Throws CancellationError when cancelled.
    void throwIfCancelled() const;

signals:
    void cancelled();

private:
    std::atomic<bool> m_cancelled = false;
};

// Waits for `duration`; ends early with CancellationError when `token` is cancelled
// before or during the wait. A null token waits the whole time.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration, std::shared_ptr<CancellationToken> token);

} // namespace velbrook

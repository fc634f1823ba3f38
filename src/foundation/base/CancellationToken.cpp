#include "foundation/base/CancellationToken.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace velbrook {

void CancellationToken::cancel()
{
    if (m_cancelled) {
        return;
    }
    m_cancelled = true;
    emit cancelled();
}

void CancellationToken::throwIfCancelled() const
{
    if (m_cancelled) {
        throw CancellationError();
    }
}

QCoro::Task<> sleepFor(std::chrono::milliseconds duration, std::shared_ptr<CancellationToken> token)
{
    if (token) {
        token->throwIfCancelled();
    }
    if (duration.count() <= 0) {
        co_return;
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QMetaObject::Connection stop;
    if (token) {
        // Restarting with no delay wakes the wait on the next turn of the event loop.
        stop = QObject::connect(token.get(), &CancellationToken::cancelled, &timer, [&timer] { timer.start(0); });
    }
    timer.start(duration);
    // Awaited as a timer, not through its timeout signal: QCoro's signal awaiter binds the
    // signal's private argument, which Qt hands over as a null pointer, to a reference.
    co_await timer;
    QObject::disconnect(stop);
    if (token) {
        token->throwIfCancelled();
    }
}

} // namespace velbrook

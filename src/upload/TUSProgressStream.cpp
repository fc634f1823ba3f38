#include "upload/TUSProgressStream.h"

#include <QCoro/QCoroSignal>

namespace velbrook {

void TUSProgressStream::write(qint64 value)
{
    if (m_closed) {
        return;
    }
    m_pending = value;
    emit changed();
}

void TUSProgressStream::close()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    emit changed();
}

QCoro::Task<std::optional<qint64>> TUSProgressStream::next()
{
    while (!m_pending && !m_closed) {
        co_await qCoro(this, &TUSProgressStream::changed);
    }
    std::optional<qint64> value = std::exchange(m_pending, std::nullopt);
    co_return value;
}

} // namespace velbrook

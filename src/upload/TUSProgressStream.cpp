/*
 * Keeps only the newest unread byte count: write replaces the waiting value, close marks the end,
 * and both resume a suspended reader, which then takes and clears the waiting value.
 */
#include "upload/TUSProgressStream.h"

#include <utility>

namespace velbrook {

void TUSProgressStream::write(qint64 value)
{
    if (m_closed) {
        return;
    }
    m_pending = value;
    wake();
}

void TUSProgressStream::close()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    wake();
}

std::optional<qint64> TUSProgressStream::take()
{
    return std::exchange(m_pending, std::nullopt);
}

void TUSProgressStream::wake()
{
    if (const std::coroutine_handle<> reader = std::exchange(m_reader, {})) {
        reader.resume();
    }
}

} // namespace velbrook

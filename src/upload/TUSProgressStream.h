#pragma once

#include <QtGlobal>

#include <coroutine>
#include <optional>

namespace velbrook {

// A single-reader stream of byte counts that keeps only the newest unread value: a
// write while a value waits replaces it, so a slow reader never makes values queue up.
// Writing never waits. After close() the reader gets the value still waiting, then the end.
// The waiting reader is resumed directly by write() and close() (one thread only).
class TUSProgressStream {
public:
    TUSProgressStream() = default;
    TUSProgressStream(const TUSProgressStream &) = delete;
    TUSProgressStream &operator=(const TUSProgressStream &) = delete;

    void write(qint64 value);
    void close();
    bool isClosed() const { return m_closed; }

    struct Next {
        TUSProgressStream *stream;
        bool await_ready() const noexcept { return stream->m_pending || stream->m_closed; }
        void await_suspend(std::coroutine_handle<> reader) noexcept { stream->m_reader = reader; }
        std::optional<qint64> await_resume() noexcept { return stream->take(); }
    };
    // Awaits the next value; nothing once the stream is closed and drained.
    Next next() { return Next{this}; }

private:
    std::optional<qint64> take();
    void wake();

    std::optional<qint64> m_pending;
    bool m_closed = false;
    std::coroutine_handle<> m_reader;
};

} // namespace velbrook

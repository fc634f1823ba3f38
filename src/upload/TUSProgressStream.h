#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

namespace velbrook {

// A single-reader stream of byte counts that keeps only the newest unread value: a
// write while a value waits replaces it, so a slow reader never makes values queue up.
// Writing never waits. After close() the reader gets the value still waiting, then the end.
class TUSProgressStream : public QObject {
    Q_OBJECT

public:
    TUSProgressStream() = default;

    void write(qint64 value);
    void close();
    bool isClosed() const { return m_closed; }

    // The next value, or nothing once the stream is closed and drained.
    QCoro::Task<std::optional<qint64>> next();

signals:
    void changed();

private:
    std::optional<qint64> m_pending;
    bool m_closed = false;
};

} // namespace velbrook

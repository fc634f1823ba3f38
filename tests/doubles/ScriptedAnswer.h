#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <chrono>
#include <optional>

namespace velbrook::doubles {

// What a double does with the next request(s) of a route instead of, or on top of,
// its own handling. Build one with the factories and adjust with the modifiers:
//   ScriptedAnswer::reply(503)                     answer 503, state untouched
//   ScriptedAnswer::reply(500).handled()           handle the request (state changes), then answer 500
//   ScriptedAnswer::delayed(2s)                    the double's own answer, 2 s late
//   ScriptedAnswer::silent()                       keep the connection open, never answer
//   ScriptedAnswer::cutAfter(10)                   handle, send the first 10 bytes of the answer, close
//   ScriptedAnswer::garbage("xyz")                 send these raw bytes, close
struct ScriptedAnswer {
    // The double's own handler runs (and changes its state) before the answer is sent.
    bool runHandler = false;
    // Replaces the handler's answer when set.
    std::optional<int> status;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::chrono::milliseconds delay{0};
    bool neverAnswer = false;
    // Transport faults: close the connection after this many bytes of the answer...
    std::optional<qint64> closeAfterBytes;
    // ...or write these bytes instead of an HTTP answer, then close.
    std::optional<QByteArray> rawReply;

    static ScriptedAnswer reply(int status, QByteArray body = {},
                                QList<QPair<QByteArray, QByteArray>> headers = {})
    {
        ScriptedAnswer answer;
        answer.status = status;
        answer.body = std::move(body);
        answer.headers = std::move(headers);
        return answer;
    }
    static ScriptedAnswer delayed(std::chrono::milliseconds delay)
    {
        ScriptedAnswer answer;
        answer.runHandler = true;
        answer.delay = delay;
        return answer;
    }
    static ScriptedAnswer silent()
    {
        ScriptedAnswer answer;
        answer.neverAnswer = true;
        return answer;
    }
    static ScriptedAnswer cutAfter(qint64 bytes)
    {
        ScriptedAnswer answer;
        answer.runHandler = true;
        answer.closeAfterBytes = bytes;
        return answer;
    }
    static ScriptedAnswer garbage(QByteArray bytes)
    {
        ScriptedAnswer answer;
        answer.rawReply = std::move(bytes);
        return answer;
    }

    ScriptedAnswer handled() const
    {
        ScriptedAnswer copy = *this;
        copy.runHandler = true;
        return copy;
    }
    ScriptedAnswer after(std::chrono::milliseconds wait) const
    {
        ScriptedAnswer copy = *this;
        copy.delay = wait;
        return copy;
    }
};

} // namespace velbrook::doubles

#pragma once

#include <QByteArray>

namespace velbrook::HandoffMessages {

// What the hand-off socket's frames carry. A request is an app URL, or `show` alone: a
// plain second start asks the running app to bring its window forward and change
// nothing else. The app answers every request with one frame once it has handled it,
// `accepted` or `refused`; a request that gets no answer was not taken.
inline QByteArray show()
{
    return QByteArrayLiteral("show");
}
inline QByteArray accepted()
{
    return QByteArrayLiteral("accepted");
}
inline QByteArray refused()
{
    return QByteArrayLiteral("refused");
}

} // namespace velbrook::HandoffMessages

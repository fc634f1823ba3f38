#pragma once

#include <QCoro/QCoroTask>

namespace velbrook {

// Lets a model operation that a button started run on with nobody awaiting it. The model
// puts its own failures on screen; anything else it throws must not escape a task that no
// one awaits.
//
//   runDetached(m_model.refreshStudioRoster());
inline QCoro::Task<> runDetached(QCoro::Task<> operation)
{
    try {
        co_await std::move(operation);
    } catch (...) {
    }
}

} // namespace velbrook

#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>

namespace velbrook {

// Runs an action after the observed value changes, with the new value: never for the
// first value a view shows, never when a reload sets the value it already has.
//
//   m_selection = std::make_unique<ChangeObserver<QString>>([this](const QString &id) { scrollTo(id); });
//   m_selection->observe(m_model.selectedAccountID()); // in each update from the model
template <typename T> class ChangeObserver final {
    Q_DISABLE_COPY_MOVE(ChangeObserver)

public:
    explicit ChangeObserver(std::function<void(const T &)> action) : m_action(std::move(action)) {}

    void observe(const T &value)
    {
        if (!m_last) {
            m_last = value;
            return;
        }
        if (*m_last == value) {
            return;
        }
        m_last = value;
        m_action(value);
    }

private:
    std::function<void(const T &)> m_action;
    std::optional<T> m_last;
};

} // namespace velbrook

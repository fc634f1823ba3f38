#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velbrook::test {

class RunSyncTimeout : public std::runtime_error {
public:
    RunSyncTimeout() : std::runtime_error("the task did not finish in time") {}
};

namespace detail {
template <typename T>
struct RunState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};
template <>
struct RunState<void> {
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<RunState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop) {
        state->loop->quit();
    }
}
} // namespace detail

// Runs a task to its end on a local event loop and returns its value or rethrows its
// exception (QCoro's waitFor hangs on a task that throws). Throws RunSyncTimeout when
// the task has not finished after `timeout`.
template <typename T>
T runSync(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    auto state = std::make_shared<detail::RunState<T>>();
    QEventLoop loop;
    state->loop = &loop;
    auto driver = detail::drive<T>(std::move(task), state);
    if (!state->done) {
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state->loop = nullptr;
    if (!state->done) {
        throw RunSyncTimeout();
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*state->value);
    }
}

} // namespace velbrook::test

#pragma once

#include "app/session_files/views/SavePanel.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace velbrook::test {

// Save panels the test answers. Every panel the screen opens writes down its settings and
// its window here; the open one waits until the test chooses a file or cancels it.
class SavePanelScript {
public:
    struct Shown {
        SavePanel::Settings settings;
        QPointer<QWidget> window;
        bool hadWindow = false;
    };

    QList<Shown> shown;
    // cancel() calls, made by the screen.
    int cancels = 0;

    bool isOpen() const { return static_cast<bool>(m_open); }
    // The user picks a file: the waiting screen goes on at once, inside this call.
    void choose(const QUrl &file) { end(file); }
    // The user presses Cancel.
    void dismiss() { end(std::nullopt); }

    // One panel's choice, shared with its waiting coroutine.
    struct Choice {
        bool ended = false;
        std::optional<QUrl> file;
        std::coroutine_handle<> waiter;
    };

    void opened(std::shared_ptr<Choice> choice) { m_open = std::move(choice); }
    void closedByScreen(const std::shared_ptr<Choice> &choice)
    {
        ++cancels;
        if (choice && !choice->ended) {
            choice->ended = true;
            if (m_open == choice) {
                m_open.reset();
            }
            // As the desktop's panel does: never inside cancel().
            if (std::coroutine_handle<> waiter = std::exchange(choice->waiter, {})) {
                QTimer::singleShot(0, [waiter] { waiter.resume(); });
            }
        }
    }

private:
    void end(std::optional<QUrl> file)
    {
        const std::shared_ptr<Choice> choice = std::exchange(m_open, {});
        if (!choice || choice->ended) {
            return;
        }
        choice->ended = true;
        choice->file = std::move(file);
        if (std::coroutine_handle<> waiter = std::exchange(choice->waiter, {})) {
            waiter.resume();
        }
    }

    std::shared_ptr<Choice> m_open;
};

class ScriptedSavePanel final : public SavePanel {
public:
    explicit ScriptedSavePanel(SavePanelScript &script) : m_script(script) {}

    QCoro::Task<std::optional<QUrl>> choose(Settings settings, QWidget *window) override
    {
        m_script.shown.append({settings, window, window != nullptr});
        m_choice = std::make_shared<SavePanelScript::Choice>();
        m_script.opened(m_choice);
        const std::shared_ptr<SavePanelScript::Choice> choice = m_choice;
        Awaiter waiting{choice};
        co_await waiting;
        std::optional<QUrl> file = choice->file;
        co_return file;
    }

    void cancel() override { m_script.closedByScreen(m_choice); }

private:
    struct Awaiter {
        std::shared_ptr<SavePanelScript::Choice> choice;
        bool await_ready() const noexcept { return choice->ended; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { choice->waiter = handle; }
        void await_resume() const noexcept {}
    };

    SavePanelScript &m_script;
    std::shared_ptr<SavePanelScript::Choice> m_choice;
};

} // namespace velbrook::test

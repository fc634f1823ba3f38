#include "platform/XdgOpen.h"

#include <QProcess>
#include <QTimer>

#include <coroutine>
#include <memory>
#include <utility>

namespace velbrook {

// One open, shared by its process's connections and the waiting coroutine: the first
// answer (exit, failed start, patience, the process going away) is the only one.
struct XdgOpen::Run {
    bool ended = false;
    bool opened = false;
    std::coroutine_handle<> waiter;

    enum class Resume { later, now };

    void end(bool result, Resume resume)
    {
        if (ended) {
            return;
        }
        ended = true;
        opened = result;
        std::coroutine_handle<> handle = std::exchange(waiter, {});
        if (!handle) {
            return;
        }
        if (resume == Resume::now) {
            handle.resume();
        } else {
            // Not from inside the process's own signal: the caller may go on to delete it.
            QTimer::singleShot(0, [handle] { handle.resume(); });
        }
    }
};

struct XdgOpen::Awaiter {
    std::shared_ptr<Run> run;

    bool await_ready() const noexcept { return run->ended; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { run->waiter = handle; }
    bool await_resume() const noexcept { return run->opened; }
};

XdgOpen::XdgOpen(std::chrono::milliseconds patience, QObject *parent) : QObject(parent), m_patience(patience)
{}

XdgOpen::~XdgOpen()
{
    for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        if (process->state() != QProcess::NotRunning) {
            // Its answer would only come at the next turn of an event loop that may not run.
            disconnect(process, &QProcess::finished, nullptr, nullptr);
            process->kill();
            process->waitForFinished(1000);
        }
        // Its run, if still unanswered, ends as not opened as the process goes.
        delete process;
    }
}

QCoro::Task<bool> XdgOpen::open(QUrl url)
{
    auto run = std::make_shared<Run>();
    auto *process = new QProcess(this);
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({QString::fromLatin1(url.toEncoded())});
    process->setStandardInputFile(QProcess::nullDevice());
    // What xdg-open, or a browser it runs, prints may repeat the address.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, process, [process, run](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        run->end(status == QProcess::NormalExit && exitCode == 0, Run::Resume::later);
    });
    connect(process, &QProcess::errorOccurred, process, [process, run](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            process->deleteLater();
            run->end(false, Run::Resume::later);
        }
    });
    connect(process, &QObject::destroyed, [run] { run->end(false, Run::Resume::now); });
    QTimer::singleShot(m_patience, process, [run] { run->end(true, Run::Resume::later); });
    process->start();

    // Named: g++ 12 may destroy a temporary awaiter twice, and this one holds a shared pointer.
    Awaiter waiting{run};
    const bool opened = co_await waiting;
    co_return opened;
}

} // namespace velbrook

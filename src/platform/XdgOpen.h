#pragma once

#include <QObject>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>

namespace velbrook {

// Hands an address to the desktop's handler through xdg-open, started directly (no shell)
// with the address as its only argument, and reports what xdg-open answered: exit status
// 0 when a handler took it; anything else (no handler, the handler failed, no xdg-open at
// all) when not. Starting alone proves nothing: xdg-open starts on every desktop and only
// then finds out whether anything can open the address.
//
// The wait is asynchronous and bounded. Where xdg-open runs the browser itself it returns
// only when the browser closes; one still running after `patience` has found its handler
// (a missing one is reported at once) and counts as opened, and is left to run. Main
// thread only.
class XdgOpen final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(XdgOpen)

public:
    static constexpr std::chrono::milliseconds defaultPatience = std::chrono::seconds(5);

    explicit XdgOpen(std::chrono::milliseconds patience = defaultPatience, QObject *parent = nullptr);
    // Opens still unanswered end as not opened; xdg-open processes still running are ended
    // (a browser one of them started keeps running).
    ~XdgOpen() override;

    QCoro::Task<bool> open(QUrl url);

private:
    struct Run;
    struct Awaiter;

    std::chrono::milliseconds m_patience;
};

} // namespace velbrook

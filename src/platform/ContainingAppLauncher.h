#pragma once

#include "foundation/base/Clock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>

namespace velbrook {

// Opens one of the app's URLs with the app the share tool was installed with: the
// "velbrook" executable beside the share tool's own. The URL goes over the app's hand-off
// socket, and the open succeeds only once an app has answered that it took it: the
// running app, or one started here (with no argument, so that it takes the URL from
// the socket like any other) once it is up. No shell stands between, so no character of
// the URL is ever read as a command.
class ContainingAppLauncher {
public:
    // Hands a failed hand-off to the crash reporter (main thread).
    using FailureReporter = std::function<void(const std::exception &error, const QString &operation)>;

    static constexpr std::chrono::milliseconds defaultTimeout = std::chrono::seconds(5);

    // `ownPath` is the share tool's executable, by default the running program; the app
    // is looked for in its folder. `reportFailure` is by default the crash reporter.
    // `socketPath` is the app's hand-off socket, by default the configured app group's.
    // `timeout` bounds the whole hand-off, an app's start included, as the monotonic
    // reading of `clock` counts it: an app is started only while some of it is left, and
    // gets only what is left, however the wall clock is set meanwhile.
    explicit ContainingAppLauncher(QString ownPath = {}, FailureReporter reportFailure = {},
                                   std::optional<QString> socketPath = std::nullopt,
                                   std::chrono::milliseconds timeout = defaultTimeout,
                                   const Clock &clock = Clock::system());

    const QString &appPath() const { return m_appPath; }

    // True only when an app took the URL within the timeout. An app that is missing or
    // not executable is logged and not reported: that is an installation, not a failure
    // of this run. The launcher must outlive the task.
    QCoro::Task<bool> open(QUrl url) const;

private:
    bool startApp() const;
    // Reports the failure and logs it, its code and in words what the code means.
    void reportFailure(const QString &domain, int code, const QString &meaning) const;

    QString m_ownPath;
    QString m_appPath;
    QString m_socketPath;
    std::chrono::milliseconds m_timeout;
    const Clock &m_clock;
    FailureReporter m_reportFailure;
};

} // namespace velbrook

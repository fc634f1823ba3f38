#pragma once

#include <QString>
#include <QUrl>

#include <exception>
#include <functional>

namespace velbrook {

// Opens one of the app's URLs with the app the share tool was installed with: the
// "velbrook" executable beside the share tool's own, started with the URL as its only
// argument. No shell stands between, so no character of the URL is ever read as a
// command. The app hands the URL to its running instance, or starts with it.
class ContainingAppLauncher {
public:
    // Hands a failed start to the crash reporter (main thread).
    using FailureReporter = std::function<void(const std::exception &error, const QString &operation)>;

    // `ownPath` is the share tool's executable, by default the running program; the app
    // is looked for in its folder. `reportFailure` is by default the crash reporter.
    explicit ContainingAppLauncher(QString ownPath = {}, FailureReporter reportFailure = {});

    const QString &appPath() const { return m_appPath; }

    // True only when the app was started. An app that is missing or not executable is
    // logged and not reported: that is an installation, not a failure of this run.
    bool open(const QUrl &url) const;

private:
    QString m_ownPath;
    QString m_appPath;
    FailureReporter m_reportFailure;
};

} // namespace velbrook

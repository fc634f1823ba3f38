#include "platform/ContainingAppLauncher.h"

#include "foundation/base/ReportableError.h"
#include "foundation/base/VelbrookConfiguration.h"
#include "foundation/crash/CrashReporting.h"
#include "platform/HandoffLogging.h"
#include "platform/UrlHandoffClient.h"
#include "platform/UrlHandoffServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace velbrook {

namespace {

// What the crash reporter and the log learn of a hand-off that failed: where it failed
// and a code, never the system's text, which may name the path, nor the URL.
class HandoffFailure : public std::runtime_error, public ReportableError {
public:
    explicit HandoffFailure(int code)
        : std::runtime_error("the containing app did not take the URL"), m_code(code)
    {}

    int reportedCode() const override { return m_code; }

private:
    int m_code;
};

bool isExecutableFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    return ::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(name.constData(), X_OK) == 0;
}

} // namespace

ContainingAppLauncher::ContainingAppLauncher(QString ownPath, FailureReporter reportFailure,
                                             std::optional<QString> socketPath,
                                             std::chrono::milliseconds timeout)
    : m_ownPath(ownPath.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(ownPath)),
      m_appPath(QFileInfo(m_ownPath).absolutePath() + QStringLiteral("/velbrook")),
      m_socketPath(socketPath ? *socketPath
                              : UrlHandoffServer::socketPathFor(VelbrookConfiguration::appGroupIdentifier())),
      m_timeout(timeout), m_reportFailure(reportFailure ? std::move(reportFailure)
                                                        : FailureReporter(CrashReporting::captureFailure))
{}

QCoro::Task<bool> ContainingAppLauncher::open(QUrl url) const
{
    if (!isExecutableFile(m_appPath)) {
        qCCritical(lcHandoff).noquote()
            << QStringLiteral("Cannot locate containing app from extension bundle ") + m_ownPath;
        co_return false;
    }
    const QString raw = url.toString(QUrl::FullyEncoded);
    const UrlHandoffClient client(m_socketPath);
    const QDeadlineTimer deadline(m_timeout);
    auto toRunning = client.send(raw, m_timeout, UrlHandoffClient::Listener::mustBeRunning);
    UrlHandoffClient::Outcome outcome = co_await std::move(toRunning);
    if (outcome == UrlHandoffClient::Outcome::unreachable) {
        // No app runs: start one and hand the URL to it once it listens.
        if (!startApp()) {
            co_return false;
        }
        const auto left = std::chrono::milliseconds(deadline.remainingTime());
        auto toStarted = client.send(raw, left, UrlHandoffClient::Listener::mayBeStarting);
        outcome = co_await std::move(toStarted);
    }
    if (outcome == UrlHandoffClient::Outcome::accepted) {
        co_return true;
    }
    reportFailure(QStringLiteral("UrlHandoff"), int(outcome));
    co_return false;
}

bool ContainingAppLauncher::startApp() const
{
    QProcess process;
    process.setProgram(m_appPath);
    if (process.startDetached()) {
        return true;
    }
    reportFailure(QStringLiteral("QProcess"), int(process.error()));
    return false;
}

void ContainingAppLauncher::reportFailure(const QString &domain, int code) const
{
    m_reportFailure(HandoffFailure(code), QStringLiteral("finder_handoff"));
    qCCritical(lcHandoff).noquote()
        << QStringLiteral("Containing app handoff failed: %1 (%2)").arg(domain).arg(code);
}

} // namespace velbrook

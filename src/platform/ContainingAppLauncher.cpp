/*
 * Hands a URL to the app beside the share tool over its hand-off socket, and starts that app when
 * nobody listens. open() checks the executable, then sends with mustBeRunning under the whole
 * timeout. On unreachable it starts the app detached and sends again with mayBeStarting, within
 * what is left of the same monotonic deadline. Every failure after the executable check goes
 * through reportFailure. It gives the crash reporter only a HandoffFailure carrying a code, and
 * writes domain, code and meaning to the log.
 */
#include "platform/ContainingAppLauncher.h"

#include "foundation/base/ReportableError.h"
#include "foundation/base/VelbrookConfiguration.h"
#include "foundation/crash/CrashReporting.h"
#include "platform/HandoffLogging.h"
#include "platform/UrlHandoffClient.h"
#include "platform/UrlHandoffServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace velbrook {

namespace {

// What the crash reporter and the log learn of a hand-off that failed: where it failed
// and a code, never the system's text, which may name the path, nor the URL.
class HandoffFailure : public std::runtime_error, public ReportableError {
public:
    // The runtime_error text is fixed, so what() carries neither path nor URL; the crash
    // reporter's only variable detail is the code.
    explicit HandoffFailure(int code)
        : std::runtime_error("the containing app did not take the URL"), m_code(code)
    {}

    int reportedCode() const override { return m_code; }

private:
    int m_code;
};

// The log says in words what the code means; the crash reporter gets the code only.
QString whatFailed(UrlHandoffClient::Outcome outcome)
{
    // pending and accepted have no words and yield an empty string.
    switch (outcome) {
    case UrlHandoffClient::Outcome::refused:
        return QStringLiteral("the app refused the URL");
    case UrlHandoffClient::Outcome::unreachable:
        return QStringLiteral("no app was listening on the hand-off socket");
    case UrlHandoffClient::Outcome::unanswered:
        return QStringLiteral("the app did not answer in time");
    case UrlHandoffClient::Outcome::pending:
    case UrlHandoffClient::Outcome::accepted:
        break;
    }
    return {};
}

// True for a regular file (stat follows symlinks) that access() lets this process execute; a
// directory named like the app fails S_ISREG even with its execute bit set.
bool isExecutableFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    return ::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(name.constData(), X_OK) == 0;
}

} // namespace

// m_appPath is built from m_ownPath, so m_ownPath must stay declared first; for example
// "/opt/v/bin/share" gives "/opt/v/bin/velbrook".
ContainingAppLauncher::ContainingAppLauncher(QString ownPath, FailureReporter reportFailure,
                                             std::optional<QString> socketPath,
                                             std::chrono::milliseconds timeout, const Clock &clock)
    : m_ownPath(ownPath.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(ownPath)),
      m_appPath(QFileInfo(m_ownPath).absolutePath() + QStringLiteral("/velbrook")),
      m_socketPath(socketPath ? *socketPath
                              : UrlHandoffServer::socketPathFor(VelbrookConfiguration::appGroupIdentifier())),
      m_timeout(timeout), m_clock(clock),
      m_reportFailure(reportFailure ? std::move(reportFailure)
                                    : FailureReporter(CrashReporting::captureFailure))
{}

QCoro::Task<bool> ContainingAppLauncher::open(QUrl url) const
{
    // Checked before any socket traffic, so a broken installation never starts a process or sends
    // the URL.
    if (!isExecutableFile(m_appPath)) {
        qCCritical(lcHandoff).noquote()
            << QStringLiteral("Cannot locate containing app from extension bundle ") + m_ownPath;
        co_return false;
    }
    // Sent fully percent-encoded, so the text on the socket is plain ASCII.
    const QString raw = url.toString(QUrl::FullyEncoded);
    const UrlHandoffClient client(m_socketPath);
    const auto deadline = m_clock.monotonicNow() + m_timeout;
    // Time left of the one deadline, never negative: with a 5000 ms timeout and a first send that
    // took 1200 ms it gives 3800; once the first send has used everything it gives 0, and no app
    // is started.
    const auto left = [&] {
        const auto rest =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - m_clock.monotonicNow());
        return std::max(rest, std::chrono::milliseconds(0));
    };
    // The first try ends at once if nobody listens, leaving the rest of the timeout for a start.
    auto toRunning = client.send(raw, m_timeout, UrlHandoffClient::Listener::mustBeRunning);
    UrlHandoffClient::Outcome outcome = co_await std::move(toRunning);
    // No app runs: start one and hand the URL to it once it listens, within what is left.
    if (outcome == UrlHandoffClient::Outcome::unreachable && left().count() > 0) {
        if (!startApp()) {
            co_return false;
        }
        // The started app gets only what is left, so start and hand-off together stay within the
        // timeout.
        auto toStarted = client.send(raw, left(), UrlHandoffClient::Listener::mayBeStarting);
        outcome = co_await std::move(toStarted);
    }
    if (outcome == UrlHandoffClient::Outcome::accepted) {
        co_return true;
    }
    // The enum value is the reported code; its meaning in words goes only to the log.
    reportFailure(QStringLiteral("UrlHandoff"), int(outcome), whatFailed(outcome));
    co_return false;
}

bool ContainingAppLauncher::startApp() const
{
    // Detached, so the app lives on after the share tool exits; a failed start reports QProcess's
    // error code under its own domain.
    QProcess process;
    process.setProgram(m_appPath);
    if (process.startDetached()) {
        return true;
    }
    reportFailure(QStringLiteral("QProcess"), int(process.error()),
                  QStringLiteral("the app could not be started"));
    return false;
}

void ContainingAppLauncher::reportFailure(const QString &domain, int code, const QString &meaning) const
{
    // Every failure is reported under the same operation name, so the reporter groups them and
    // only the code tells them apart.
    m_reportFailure(HandoffFailure(code), QStringLiteral("finder_handoff"));
    qCCritical(lcHandoff).noquote()
        << QStringLiteral("Containing app handoff failed: %1 (%2): %3").arg(domain).arg(code).arg(meaning);
}

} // namespace velbrook

#include "platform/ContainingAppLauncher.h"

#include "foundation/base/ReportableError.h"
#include "foundation/crash/CrashReporting.h"
#include "platform/HandoffLogging.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace velbrook {

namespace {

// What the crash reporter and the log learn of a start that failed: the process error
// only, never the system's text, which may name the path.
class StartFailure : public std::runtime_error, public ReportableError {
public:
    explicit StartFailure(QProcess::ProcessError error)
        : std::runtime_error("the containing app did not start"), m_code(int(error))
    {}

    static QString domain() { return QStringLiteral("QProcess"); }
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

ContainingAppLauncher::ContainingAppLauncher(QString ownPath, FailureReporter reportFailure)
    : m_ownPath(ownPath.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(ownPath)),
      m_appPath(QFileInfo(m_ownPath).absolutePath() + QStringLiteral("/velbrook")),
      m_reportFailure(reportFailure ? std::move(reportFailure)
                                    : FailureReporter(CrashReporting::captureFailure))
{}

bool ContainingAppLauncher::open(const QUrl &url) const
{
    if (!isExecutableFile(m_appPath)) {
        qCCritical(lcHandoff).noquote()
            << QStringLiteral("Cannot locate containing app from extension bundle ") + m_ownPath;
        return false;
    }
    QProcess process;
    process.setProgram(m_appPath);
    process.setArguments({url.toString(QUrl::FullyEncoded)});
    if (process.startDetached()) {
        return true;
    }
    const StartFailure failure(process.error());
    m_reportFailure(failure, QStringLiteral("finder_handoff"));
    qCCritical(lcHandoff).noquote() << QStringLiteral("Containing app handoff failed: %1 (%2)")
                                           .arg(StartFailure::domain())
                                           .arg(failure.reportedCode());
    return false;
}

} // namespace velbrook

// Starts the crash reporter as a deliverable would, then either dies of SIGSEGV
// ("crash SURFACE") or waits for its reports to go out and ends normally
// ("start SURFACE"). Used by TestCrashReporting.
#include "foundation/crash/CrashReporter.h"
#include "foundation/crash/CrashReporting.h"

#include <QCoreApplication>

#include <csignal>
#include <sys/resource.h>

using namespace velbrook;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        return 64;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    CrashReporting::start(QString::fromLocal8Bit(argv[2]));
    if (!CrashReporting::isStarted()) {
        return 2;
    }
    if (mode == QLatin1String("crash")) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::raise(SIGSEGV);
        return 3;
    }
    return CrashReporter::flush(std::chrono::seconds(20)) ? 0 : 4;
}

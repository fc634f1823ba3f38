#pragma once

#include "foundation/crash/CrashEvent.h"
#include "foundation/crash/CrashReporterOptions.h"
#include "foundation/base/ReportedError.h"

#include <QString>

#include <chrono>
#include <functional>

namespace velbrook {

// The process's crash and error reporter: sends events as envelopes to the configured
// endpoint, records a fatal signal for the next start of the same program, and reports
// a hung main thread. Every event passes the options' before-send hook. A report made
// while the reporter is not running has no effect; reporting never throws.
class CrashReporter {
public:
    // Starts once per process, from the main thread after the application object
    // exists. False, with nothing written or sent, when the endpoint is not usable.
    // On start it sends, and then deletes, the pending crashes of earlier runs.
    static bool start(const std::function<void(CrashReporterOptions &)> &configure);
    static bool isRunning();

    // From any thread.
    static void capture(CrashEvent event);
    static void captureError(const ReportedError &error);

    // Waits until every report handed over so far has been sent or given up.
    static bool flush(std::chrono::milliseconds timeout);

    // $XDG_CACHE_HOME/velbrook/crashes
    static QString pendingCrashFolder();
};

} // namespace velbrook

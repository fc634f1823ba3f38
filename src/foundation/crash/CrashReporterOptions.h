#pragma once

#include "foundation/crash/CrashEvent.h"

#include <QString>

#include <chrono>
#include <functional>

namespace velbrook {

// What the crash reporter is started with. The defaults are the reporter's own; the
// reporter has no breadcrumb, tracing, network or metrics collection of its own, so
// those switches only record what its owner asked for.
struct CrashReporterOptions {
    // "https://PUBLIC_KEY@HOST/PROJECT_ID"
    QString endpoint;
    QString environment = QStringLiteral("production");
    // Adds the signed-in system user to every event.
    bool sendDefaultPersonalData = false;
    bool automaticSessionTracking = true;
    // A watchdog reports a main thread that has not answered for the threshold.
    bool appHangTracking = true;
    std::chrono::milliseconds appHangThreshold = std::chrono::seconds(2);
    bool automaticBreadcrumbs = true;
    bool networkBreadcrumbs = true;
    bool networkRequestTracking = true;
    bool captureFailedHttpRequests = true;
    bool automaticPerformanceTracing = true;
    bool fileIOTracing = true;
    bool coreDataTracing = true;
    bool metrics = false;
    double tracesSampleRate = 0;
    // Runs on whichever thread reports, for every event, the pending crash of an
    // earlier run included. Returns the event to send.
    std::function<CrashEvent(CrashEvent)> beforeSend;
};

} // namespace velbrook

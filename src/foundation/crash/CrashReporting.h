#pragma once

#include "foundation/crash/CrashEvent.h"
#include "foundation/crash/CrashReporterOptions.h"
#include "foundation/base/ReportedError.h"

#include <QString>

#include <exception>

namespace velbrook {

// The program's front to the crash reporter: starts it once per process when the
// information file names a safe endpoint, fixes its options, scrubs personal data from
// every event and tags it with the deliverable ("surface") that sent it.
namespace CrashReporting {

inline constexpr char endpointKey[] = "VelbrookCrashReportEndpoint";

// Main thread. Does nothing after a successful start, whatever surface it names.
void start(const QString &surface);
bool isStarted();

// Reports a failed operation as a non-fatal error that carries none of the error's
// own text. Main thread; no effect while the reporter is off.
void captureFailure(const std::exception &error, const QString &operation);

void configure(CrashReporterOptions &options, const QString &dsn, const QString &surface);

// The before-send hook. Never drops an event.
CrashEvent scrub(CrashEvent event, const QString &surface);

// What captureFailure hands to the reporter: domain "Velbrook." + operation, the
// error's code, description operation + " failed".
ReportedError failureReport(const std::exception &error, const QString &operation);

// A VelbrookError's case position, a ReportableError's own code, otherwise 0.
int errorCode(const std::exception &error);

} // namespace CrashReporting

} // namespace velbrook

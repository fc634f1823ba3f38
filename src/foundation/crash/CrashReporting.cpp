/*
 * Starts the reporter from the endpoint in the information file and fills every option with this
 * program's fixed choices. It installs scrub as the before-send hook, so each event loses its
 * personal fields and gains a surface tag. captureFailure turns an exception into a ReportedError
 * carrying only a domain, a code and a fixed description. The started flag is set only by a start
 * that the reporter accepted.
 */
#include "foundation/crash/CrashReporting.h"

#include "foundation/base/BundleInfo.h"
#include "foundation/crash/CrashReporter.h"
#include "foundation/base/ReportableError.h"
#include "foundation/base/SecureTransport.h"
#include "foundation/base/VelbrookError.h"

namespace velbrook::CrashReporting {

namespace {
// start is main-thread only, so this flag has no guard.
bool started = false;
} // namespace

void start(const QString &surface)
{
    // A later call is ignored even when it names another surface, because the tag was fixed by the
    // first configure.
    if (started) {
        return;
    }
    const std::optional<QString> endpoint = BundleInfo::string(QLatin1String(endpointKey));
    if (!endpoint || !SecureTransport::allows(*endpoint)) {
        return;
    }
    // An endpoint the reporter cannot use leaves it off, like a missing one, so a
    // corrected information file takes effect at a later call.
    started =
        CrashReporter::start([&](CrashReporterOptions &options) { configure(options, *endpoint, surface); });
}

bool isStarted()
{
    return started;
}

void captureFailure(const std::exception &error, const QString &operation)
{
    CrashReporter::captureError(failureReport(error, operation));
}

// Sets all sixteen fields, so none of the reporter's defaults apply. The hang threshold becomes 3
// s instead of 2 s, and every breadcrumb, tracing and network switch is turned off.
void configure(CrashReporterOptions &options, const QString &dsn, const QString &surface)
{
    options.endpoint = dsn;
    options.environment = QStringLiteral("production");
    options.sendDefaultPersonalData = false;
    options.automaticSessionTracking = true;
    options.appHangTracking = true;
    options.appHangThreshold = std::chrono::seconds(3);
    options.automaticBreadcrumbs = false;
    options.networkBreadcrumbs = false;
    options.networkRequestTracking = false;
    options.captureFailedHttpRequests = false;
    options.automaticPerformanceTracing = false;
    options.fileIOTracing = false;
    options.coreDataTracing = false;
    options.metrics = false;
    options.tracesSampleRate = 0;
    // surface is copied into the hook, because the hook outlives this call and may run on any
    // thread.
    options.beforeSend = [surface](CrashEvent event) {
        return scrub(std::move(event), surface);
    };
}

CrashEvent scrub(CrashEvent event, const QString &surface)
{
    event.user.reset();
    event.extra.reset();
    event.request.reset();
    event.breadcrumbs.clear();
    event.serverName.reset();
    event.message.reset();
    for (CrashEvent::Exception &exception : event.exceptions) {
        // Drops the exception's own text but keeps its kind. For example, type
        // "std::runtime_error" with value "disk full at /x" ends with value "std::runtime_error".
        exception.value = exception.type;
    }
    // Only the device context's name and id are removed; its other keys stay.
    const auto device = event.contexts.find(QStringLiteral("device"));
    if (device != event.contexts.end()) {
        device->remove(QStringLiteral("name"));
        device->remove(QStringLiteral("id"));
    }
    event.tags.insert(QStringLiteral("surface"), surface);
    return event;
}

ReportedError failureReport(const std::exception &error, const QString &operation)
{
    // Example: operation "Sync" gives domain "Velbrook.Sync", the error's code and "Sync failed".
    // error.what() is never read.
    return {QStringLiteral("Velbrook.") + operation, errorCode(error), operation + QStringLiteral(" failed")};
}

int errorCode(const std::exception &error)
{
    // VelbrookError is tested first, so a type that is both reports code().
    if (const auto *velbrook = dynamic_cast<const VelbrookError *>(&error)) {
        return velbrook->code();
    }
    if (const auto *reportable = dynamic_cast<const ReportableError *>(&error)) {
        return reportable->reportedCode();
    }
    // Any other exception, std::runtime_error included, reports code 0.
    return 0;
}

} // namespace velbrook::CrashReporting

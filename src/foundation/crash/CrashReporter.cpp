/*
 * Runs one process-wide error reporter. start parses the endpoint, builds a Runtime and publishes
 * it through an atomic pointer. It then sends the crash files left by earlier runs, installs the
 * fatal-signal recorder and, if asked to, starts the hang watchdog. Every report, whether
 * captured, read from a pending file or raised by a hang, passes through dispatch: completed fills
 * missing fields, the before-send hook may change the event, and the transport sends it. shutdown
 * stops the watchdog, flushes for up to two seconds and frees the Runtime.
 */
#include "foundation/crash/CrashReporter.h"

#include "foundation/crash/CrashEndpoint.h"
#include "foundation/crash/CrashTransport.h"
#include "foundation/crash/FatalSignalRecorder.h"
#include "foundation/crash/HangWatchdog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>

#include <atomic>
#include <memory>

namespace velbrook {

namespace {
// Larger pending files are not read; readPendingCrash treats them as unreadable, so
// sendPendingCrashes deletes them.
constexpr qint64 largestPendingFile = 64 * 1024;
constexpr auto flushAtExit = std::chrono::seconds(2);

// Everything a report needs from start: the options, the values filled into each event, and the
// transport and watchdog it owns.
struct Runtime {
    CrashReporterOptions options;
    QString release;
    QString program;
    QString serverName;
    QMap<QString, QJsonObject> contexts;
    std::unique_ptr<CrashTransport> transport;
    std::unique_ptr<HangWatchdog> watchdog;
};

// Published once fully built; what it points at is read-only from then on.
std::atomic<Runtime *> running{nullptr};

// Names the program for pending-file names. Characters other than letters, digits, "_", "." and
// "-" become "_", so "velbrook app" gives "velbrook_app", and an empty name gives "velbrook".
QString programName()
{
    const QString path = QCoreApplication::instance()
                             ? QCoreApplication::applicationFilePath()
                             : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    QString name = QFileInfo(path).fileName();
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    name.replace(unsafe, QStringLiteral("_"));
    return name.isEmpty() ? QStringLiteral("velbrook") : name;
}

QString releaseName()
{
    const QString version = QCoreApplication::applicationVersion();
    return QStringLiteral("velbrook@") + (version.isEmpty() ? QStringLiteral("unversioned") : version);
}

QMap<QString, QJsonObject> machineContexts()
{
    return {
        {QStringLiteral("os"), QJsonObject{{QStringLiteral("name"), QSysInfo::productType()},
                                           {QStringLiteral("version"), QSysInfo::productVersion()},
                                           {QStringLiteral("kernel_version"), QSysInfo::kernelVersion()}}},
        {QStringLiteral("device"),
         QJsonObject{{QStringLiteral("name"), QSysInfo::machineHostName()},
                     {QStringLiteral("id"), QString::fromLatin1(QSysInfo::machineUniqueId())},
                     {QStringLiteral("arch"), QSysInfo::currentCpuArchitecture()}}},
    };
}

// Fills only what the event leaves unset, so values set by the caller or read from a pending file
// win; a context key the event already holds keeps its value.
CrashEvent completed(const Runtime &runtime, CrashEvent event)
{
    if (event.eventId.isEmpty()) {
        event.eventId = CrashEvent::newEventId();
    }
    if (!event.timestamp.isValid()) {
        event.timestamp = QDateTime::currentDateTimeUtc();
    }
    if (event.release.isEmpty()) {
        event.release = runtime.release;
    }
    if (event.environment.isEmpty()) {
        event.environment = runtime.options.environment;
    }
    if (!event.serverName) {
        event.serverName = runtime.serverName;
    }
    for (auto it = runtime.contexts.cbegin(); it != runtime.contexts.cend(); ++it) {
        if (!event.contexts.contains(it.key())) {
            event.contexts.insert(it.key(), it.value());
        }
    }
    // A user is added from $USER only when personal data is allowed and the event has no user.
    if (runtime.options.sendDefaultPersonalData && !event.user) {
        event.user = QJsonObject{{QStringLiteral("username"), qEnvironmentVariable("USER")}};
    }
    return event;
}

// The hook runs after completion, so it sees, and can strip, the filled-in host name, device
// context and user. Any exception while completing, in the hook or while encoding drops the
// report, and finished is not called.
void dispatch(const Runtime &runtime, CrashEvent event,
              std::function<void(CrashTransport::Outcome)> finished = {})
{
    try {
        event = completed(runtime, std::move(event));
        if (runtime.options.beforeSend) {
            event = runtime.options.beforeSend(std::move(event));
        }
        runtime.transport->send(event.envelope(), std::move(finished));
    } catch (...) {
        // A report that cannot be built is dropped; the caller carries on.
    }
}

QString pendingFilePattern(const QString &program)
{
    return program + QStringLiteral("-*.crash");
}

// Missing or non-integer fields read as -1 and are refused, as is an empty signal name; tags that
// are not strings are dropped.
std::optional<CrashEvent> readPendingCrash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestPendingFile) {
        return std::nullopt;
    }
    const QJsonObject fields = QJsonDocument::fromJson(file.readAll()).object();
    const QString signalName = fields.value(QStringLiteral("signalName")).toString();
    const qint64 timestamp = fields.value(QStringLiteral("timestamp")).toInteger(-1);
    const qint64 signal = fields.value(QStringLiteral("signal")).toInteger(-1);
    if (signalName.isEmpty() || timestamp < 0 || signal < 0) {
        return std::nullopt;
    }
    CrashEvent event;
    event.level = QStringLiteral("fatal");
    // The stored time is whole seconds since the epoch, read as UTC.
    event.timestamp = QDateTime::fromSecsSinceEpoch(timestamp, Qt::UTC);
    event.release = fields.value(QStringLiteral("release")).toString();
    event.environment = fields.value(QStringLiteral("environment")).toString();
    const QJsonObject tags = fields.value(QStringLiteral("tags")).toObject();
    for (auto it = tags.constBegin(); it != tags.constEnd(); ++it) {
        if (it.value().isString()) {
            event.tags.insert(it.key(), it.value().toString());
        }
    }
    event.exceptions.append(
        {signalName, QStringLiteral("Fatal signal %1").arg(signal), QStringLiteral("signalhandler"), false});
    return event;
}

// Only files named after this program are picked up; an unreadable file is deleted at once.
void sendPendingCrashes(const Runtime &runtime)
{
    const QDir folder(CrashReporter::pendingCrashFolder());
    const QStringList names = folder.entryList({pendingFilePattern(runtime.program)}, QDir::Files);
    for (const QString &name : names) {
        const QString path = folder.filePath(name);
        const std::optional<CrashEvent> event = readPendingCrash(path);
        if (!event) {
            QFile::remove(path);
            continue;
        }
        // Kept for the next start unless the tracker has answered for good.
        dispatch(runtime, *event, [path](CrashTransport::Outcome outcome) {
            if (outcome != CrashTransport::Outcome::retryLater) {
                QFile::remove(path);
            }
        });
    }
}

// Prepares the file a fatal signal is recorded into. The folder is made owner-only, and if that
// fails nothing is installed.
void recordFatalSignals(const Runtime &runtime)
{
    const QString folder = CrashReporter::pendingCrashFolder();
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        return;
    }
    // The pending file holds only what survives the hook (the surface tag among it),
    // so nothing personal is ever written to disk.
    CrashEvent fixed;
    fixed.release = runtime.release;
    fixed.environment = runtime.options.environment;
    // The hook runs on an event holding only the release and environment, and its result supplies
    // what goes into the file.
    if (runtime.options.beforeSend) {
        fixed = runtime.options.beforeSend(fixed);
    }
    QJsonObject tags;
    for (auto it = fixed.tags.cbegin(); it != fixed.tags.cend(); ++it) {
        tags.insert(it.key(), it.value());
    }
    // The process id in the name keeps two running instances apart, and the program name makes the
    // file match pendingFilePattern at the next start.
    const QString path = QDir(folder).filePath(
        QStringLiteral("%1-%2.crash").arg(runtime.program).arg(QCoreApplication::applicationPid()));
    FatalSignalRecorder::install(path, QJsonObject{{QStringLiteral("release"), fixed.release},
                                                   {QStringLiteral("environment"), fixed.environment},
                                                   {QStringLiteral("tags"), tags}});
}

// Called by the watchdog. It reads the published Runtime on every call, so once shutdown clears it
// nothing is sent. duration_cast truncates, so a 2500 ms threshold is reported as 2 seconds.
void reportHang()
{
    if (const Runtime *runtime = running.load()) {
        CrashEvent event;
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(runtime->options.appHangThreshold);
        event.exceptions.append(
            {QStringLiteral("AppHang"),
             QStringLiteral("The main thread was not responding for %1 seconds.").arg(seconds.count()),
             QStringLiteral("AppHang"), true});
        dispatch(*runtime, std::move(event));
    }
}

void shutdown()
{
    Runtime *runtime = running.load();
    if (!runtime) {
        return;
    }
    // The watchdog is stopped first, so no hang report starts while the transport is flushed and
    // freed.
    runtime->watchdog.reset();
    runtime->transport->flush(flushAtExit);
    // Cleared before the delete, so later captures and flushes find no reporter.
    running.store(nullptr);
    // Freed here, not left to the end of the process: its sending thread stops before
    // the libraries it uses are torn down.
    delete runtime;
}
} // namespace

QString CrashReporter::pendingCrashFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/velbrook/crashes");
}

// Returns false, building nothing, when a reporter is already running or the endpoint is refused.
bool CrashReporter::start(const std::function<void(CrashReporterOptions &)> &configure)
{
    if (running.load()) {
        return false;
    }
    CrashReporterOptions options;
    configure(options);
    const std::optional<CrashEndpoint> endpoint = CrashEndpoint::parse(options.endpoint);
    if (!endpoint) {
        return false;
    }

    auto *runtime = new Runtime;
    runtime->options = std::move(options);
    runtime->release = releaseName();
    runtime->program = programName();
    runtime->serverName = QSysInfo::machineHostName();
    runtime->contexts = machineContexts();
    runtime->transport = std::make_unique<CrashTransport>(*endpoint, QStringLiteral("velbrook-reporter/1"));
    // Published before pending crashes are sent and the watchdog starts, since reportHang reads
    // the Runtime through the atomic pointer.
    running.store(runtime);

    sendPendingCrashes(*runtime);
    recordFatalSignals(*runtime);
    if (runtime->options.appHangTracking) {
        runtime->watchdog = std::make_unique<HangWatchdog>(runtime->options.appHangThreshold, reportHang);
    }
    // Without an application object shutdown is not registered, so nothing flushes or frees the
    // Runtime at exit.
    if (QCoreApplication::instance()) {
        qAddPostRoutine(shutdown);
    }
    return true;
}

bool CrashReporter::isRunning()
{
    return running.load() != nullptr;
}

void CrashReporter::capture(CrashEvent event)
{
    if (const Runtime *runtime = running.load()) {
        dispatch(*runtime, std::move(event));
    }
}

// Only the domain and the code appear in the exception text, for example "Code: 4"; the fixed
// description travels in the error context.
void CrashReporter::captureError(const ReportedError &error)
{
    CrashEvent event;
    event.exceptions.append(
        {error.domain, QStringLiteral("Code: %1").arg(error.code), QStringLiteral("error"), true});
    event.contexts.insert(QStringLiteral("error"),
                          QJsonObject{{QStringLiteral("domain"), error.domain},
                                      {QStringLiteral("code"), error.code},
                                      {QStringLiteral("description"), error.description}});
    capture(std::move(event));
}

bool CrashReporter::flush(std::chrono::milliseconds timeout)
{
    const Runtime *runtime = running.load();
    // With no reporter running there is nothing to wait for, so the result is true.
    return !runtime || runtime->transport->flush(timeout);
}

} // namespace velbrook

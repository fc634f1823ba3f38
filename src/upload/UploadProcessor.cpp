/*
 * Works through the persistent upload queue. Each pass repeatedly reloads the store, picks the
 * oldest queued or uploading job not yet tried in the pass, and processes it. The pass stops when
 * none is left, the store cannot be read, or it is cancelled. For every undelivered file of a job,
 * deliver checks the staged copy, prepares a signed upload when none is stored, sends it with the
 * TUSUploader and confirms it, storing the job after each step. One pass runs at a time, and its
 * token is handed to every upload of the pass.
 */
#include "upload/UploadProcessor.h"

#include "client/VelbrookClient.h"
#include "foundation/api/ConfirmUploadRequest.h"
#include "foundation/api/ConfirmUploadResponse.h"
#include "foundation/crash/CrashReporting.h"
#include "foundation/base/ErrorDescription.h"
#include "foundation/base/FileTypes.h"
#include "foundation/api/PrepareUploadRequest.h"
#include "foundation/api/PrepareUploadResponse.h"
#include "foundation/base/Holds.h"
#include "foundation/store/SharedStore.h"
#include "foundation/base/VelbrookError.h"
#include "platform/DesktopNotifications.h"
#include "platform/NotificationCenter.h"
#include "upload/FileProgressRecorder.h"
#include "upload/TUSUploadError.h"
#include "upload/TUSUploader.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace velbrook {

namespace {

const QString preparePath = QStringLiteral("/api/engineer/session-files/prepare-upload");
const QString confirmPath = QStringLiteral("/api/engineer/session-files/confirm-upload");

enum class StagedCopy { missing, unusable, ready };

// Links are not followed: the staged copy must be the regular file the share tool wrote,
// and exactly as long as when it was queued (a longer one would be sent cut short and
// confirmed as delivered).
StagedCopy inspectStagedCopy(const QString &path, qint64 queuedSize)
{
    struct stat info {};
    // ENOENT and ENOTDIR mean the path or a parent directory is gone, which is reported with the
    // file's name. Any other lstat failure, such as a permission error, is unusable.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? StagedCopy::missing : StagedCopy::unusable;
    }
    // A symlink, a directory, or a size differing in either direction is unusable. For example, a
    // 10000-byte queued file that is now 10001 bytes fails here.
    if (!S_ISREG(info.st_mode) || info.st_size != queuedSize) {
        return StagedCopy::unusable;
    }
    return StagedCopy::ready;
}

bool waitsForDelivery(const UploadJob &job)
{
    // Only these two statuses are picked, so failed and delivered jobs are left alone by a pass.
    return job.status == UploadJobStatus::queued || job.status == UploadJobStatus::uploading;
}

} // namespace

UploadProcessor::UploadProcessor(SharedStore &store, VelbrookClient &client, TUSUploader &uploader,
                                 NotificationCenter &notifications, const Clock &clock,
                                 FailureReporter reportFailure)
    : m_store(store), m_client(client), m_uploader(uploader), m_notifications(notifications), m_clock(clock),
      m_reportFailure(reportFailure ? std::move(reportFailure)
                                    : FailureReporter(CrashReporting::captureFailure))
{}

UploadProcessor &UploadProcessor::shared()
{
    // The session, uploader, notifications and processor are allocated once, on the first call,
    // and kept for the process. The function-local static makes that construction happen only
    // once.
    static UploadProcessor *processor = [] {
        auto *network = new QNetworkAccessManager;
        auto *uploader = new TUSUploader(*network, defaultRetryDelays);
        auto *notifications = new DesktopNotifications;
        return new UploadProcessor(SharedStore::shared(), VelbrookClient::shared(), *uploader,
                                   *notifications);
    }();
    return *processor;
}

void UploadProcessor::cancelPass()
{
    // Cancels only the running pass; between passes there is no token and this does nothing.
    if (m_passCancellation) {
        m_passCancellation->cancel();
    }
}

QCoro::Task<> UploadProcessor::processQueue(std::shared_ptr<CancellationToken> cancellation)
{
    // A second call while a pass runs returns at once. It neither waits for the running pass nor
    // links its token to it.
    if (m_isProcessing) {
        co_return;
    }
    m_isProcessing = true;
    const auto pass = CancellationToken::create();
    QMetaObject::Connection forwarding;
    if (cancellation) {
        // An already-cancelled caller token cancels the pass at once. Otherwise its cancelled
        // signal is forwarded for as long as the pass lasts.
        if (cancellation->isCancelled()) {
            pass->cancel();
        } else {
            forwarding = QObject::connect(cancellation.get(), &CancellationToken::cancelled, pass.get(),
                                          &CancellationToken::cancel);
        }
    }
    m_passCancellation = pass;
    // This runs on every exit, including exceptions and destruction of the coroutine frame. It
    // clears the pass state so that the next call can start.
    struct PassEnd {
        UploadProcessor &processor;
        QMetaObject::Connection &forwarding;
        ~PassEnd()
        {
            QObject::disconnect(forwarding);
            processor.m_passCancellation.reset();
            processor.m_isProcessing = false;
        }
    } passEnd{*this, forwarding};

    // A job still queued or uploading after processing is not picked again in this pass, which
    // bounds the loop.
    QSet<QUuid> tried;
    for (;;) {
        if (pass->isCancelled()) {
            co_return;
        }
        CompanionState state;
        std::exception_ptr readFailure;
        try {
            // The state is reloaded on every turn, so jobs added during the pass are seen.
            state = m_store.loadState();
        } catch (...) {
            readFailure = std::current_exception();
        }
        if (readFailure) {
            report(readFailure, QStringLiteral("delivery_queue"));
            const QString description =
                describe(readFailure, QStringLiteral("The upload queue could not be read."),
                         GeneralFailures::fallback);
            QCoro::Task<> posted = notify(QStringLiteral("Velbrook upload paused"), description);
            co_await std::move(posted);
            co_return;
        }

        const UploadJob *picked = nullptr;
        for (const UploadJob &job : std::as_const(state.jobs)) {
            if (!waitsForDelivery(job) || tried.contains(job.id)) {
                continue;
            }
            // Jobs are taken oldest first by createdAt. On a tie the earlier job in the list
            // stays, since only a strictly older one replaces the pick.
            if (!picked || job.createdAt < picked->createdAt) {
                picked = &job;
            }
        }
        if (!picked) {
            co_return;
        }
        tried.insert(picked->id);
        // process takes the job by value, so the pointer into state is not used once the call
        // starts.
        QCoro::Task<> processed = process(*picked);
        co_await std::move(processed);
    }
}

QCoro::Task<> UploadProcessor::process(UploadJob job)
{
    UploadJob working = std::move(job);
    working.status = UploadJobStatus::uploading;
    working.errorMessage.reset();
    working.updatedAt = m_clock.now();
    // A failure to store this mark is ignored, and delivery is still attempted.
    storeJobIgnoringFailure(working);

    std::exception_ptr failure;
    try {
        // The configuration is loaded once per job and shared by all its files.
        QCoro::Task<MacConfiguration> loading = m_client.loadConfiguration(false);
        const MacConfiguration configuration = co_await std::move(loading);
        for (qsizetype index = 0; index < working.files.size(); ++index) {
            // Delivered files are skipped, so a retried job sends only what remains.
            if (working.files[index].status == QueuedFileStatus::delivered) {
                continue;
            }
            throwIfPassCancelled();
            QCoro::Task<> delivery = deliver(index, working, configuration);
            co_await std::move(delivery);
        }
        working.status = UploadJobStatus::delivered;
        working.errorMessage.reset();
        working.updatedAt = m_clock.now();
        // A failure to store here is handled like any delivery failure below.
        storeJob(working);
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        const QString body =
            working.heldForPayment
                ? QStringLiteral(
                      "The files are safely attached and will release when final payment succeeds.")
                : QStringLiteral("The files are now available in the selected Velbrook session.");
        QCoro::Task<> posted = notify(QStringLiteral("Files delivered to ") + working.artistName, body);
        co_await std::move(posted);
        co_return;
    }

    // Before the job is written again, each undelivered file takes its prepared upload and
    // progress from the store, which may be newer than this copy after a send.
    QCoro::Task<> refreshed = refreshPreparedUploads(working);
    co_await std::move(refreshed);

    // A cancelled pass requeues the job without an error message or notification. A
    // CancellationError from anywhere else is handled as a failure.
    if (isPassCancellation(failure)) {
        working.status = UploadJobStatus::queued;
        working.updatedAt = m_clock.now();
        storeJobIgnoringFailure(working);
        co_return;
    }

    report(failure, QStringLiteral("file_delivery"));
    const QString message = userMessage(failure);
    working.status = UploadJobStatus::failed;
    working.errorMessage = message;
    working.updatedAt = m_clock.now();
    // Files are delivered in order and stop at the first failure. So the first undelivered file is
    // the one being sent, or the next one due if loading the configuration failed.
    for (QueuedFile &file : working.files) {
        if (file.status != QueuedFileStatus::delivered) {
            file.status = QueuedFileStatus::failed;
            file.errorMessage = message;
            break;
        }
    }
    storeJobIgnoringFailure(working);
    QCoro::Task<> posted = notify(QStringLiteral("Velbrook upload needs attention"), message);
    co_await std::move(posted);
}

QCoro::Task<> UploadProcessor::refreshPreparedUploads(UploadJob &job)
{
    CompanionState state;
    try {
        state = m_store.loadState();
    } catch (...) {
        // If the store cannot be read, the job keeps its in-memory state.
        co_return;
    }
    const auto stored = std::find_if(state.jobs.cbegin(), state.jobs.cend(),
                                     [&](const UploadJob &candidate) { return candidate.id == job.id; });
    if (stored == state.jobs.cend()) {
        co_return;
    }
    for (QueuedFile &file : job.files) {
        if (file.status == QueuedFileStatus::delivered) {
            continue;
        }
        const auto match = std::find_if(stored->files.cbegin(), stored->files.cend(),
                                        [&](const QueuedFile &candidate) { return candidate.id == file.id; });
        if (match != stored->files.cend()) {
            // Files missing from the stored job, and files already delivered, keep their in-memory
            // values.
            file.preparedUpload = match->preparedUpload;
            file.progress = match->progress;
        }
    }
}

QCoro::Task<> UploadProcessor::deliver(qsizetype index, UploadJob &job, MacConfiguration configuration)
{
    const QUrl stagedURL = m_store.resolveStagedFileURL(job.files[index].stagedRelativePath);
    // The staged copy is checked on every delivery, before any preparation or request.
    switch (inspectStagedCopy(stagedURL.toLocalFile(), job.files[index].size)) {
    case StagedCopy::missing:
        throw VelbrookError::storage(job.files[index].originalName +
                                     QStringLiteral(" is no longer available in the upload queue."));
    case StagedCopy::unusable:
        throw VelbrookError::storage(QStringLiteral("The staged file could not be read."));
    case StagedCopy::ready:
        break;
    }

    // A file is prepared only once; a stored preparation is reused by later passes.
    if (!job.files[index].preparedUpload) {
        QueuedFile &file = job.files[index];
        file.status = QueuedFileStatus::preparing;
        file.progress = 0;
        file.errorMessage.reset();
        job.updatedAt = m_clock.now();
        storeJob(job);
        QCoro::Task<> prepared = prepare(index, job);
        co_await std::move(prepared);
    }
    job.files[index].status = QueuedFileStatus::uploading;
    job.updatedAt = m_clock.now();
    storeJob(job);

    // Expiry is acted on after the catch block, because co_await cannot appear inside a handler.
    bool expired = false;
    {
        std::exception_ptr failure;
        try {
            QCoro::Task<> sent = upload(index, job, stagedURL, configuration);
            co_await std::move(sent);
        } catch (const TUSUploadError &error) {
            if (error.errorCase() == TUSUploadError::Case::expired) {
                expired = true;
            } else {
                failure = std::current_exception();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    // The file is prepared again only once per delivery; an expiry on the second send propagates
    // as a failure.
    if (expired) {
        QueuedFile &file = job.files[index];
        file.preparedUpload.reset();
        file.progress = 0;
        file.status = QueuedFileStatus::preparing;
        storeJob(job);
        QCoro::Task<> prepared = prepare(index, job);
        co_await std::move(prepared);
        QCoro::Task<> sent = upload(index, job, stagedURL, configuration);
        co_await std::move(sent);
    }

    if (!job.files[index].preparedUpload) {
        throw VelbrookError::upload(QStringLiteral("The prepared upload could not be recovered."));
    }
    job.files[index].status = QueuedFileStatus::confirming;
    job.updatedAt = m_clock.now();
    storeJob(job);

    const PreparedUpload prepared = *job.files[index].preparedUpload;
    const ConfirmUploadRequest request{job.bookingID, prepared.path, prepared.fileName,
                                       job.files[index].originalName, job.files[index].size};
    QCoro::Task<ConfirmUploadResponse> confirming = m_client.authorizedJSONRequest<ConfirmUploadResponse>(
        job.accountID, confirmPath, "POST", {}, request);
    const ConfirmUploadResponse confirmed = co_await std::move(confirming);
    // A false answer fails the file, while the bytes already uploaded stay on the server.
    if (!confirmed.uploaded) {
        throw VelbrookError::upload(
            QStringLiteral("The uploaded file could not be attached to the session."));
    }
    // Once any file of the job is held for payment, the job stays held.
    job.heldForPayment = job.heldForPayment || confirmed.heldForPayment;
    QueuedFile &file = job.files[index];
    file.status = QueuedFileStatus::delivered;
    file.progress = 1;
    file.errorMessage.reset();
    job.updatedAt = m_clock.now();
    storeJob(job);

    // The delivery is already stored as delivered, so a failure to remove the staged copy (a
    // std::exception) is ignored.
    try {
        m_store.removeStagedFile(file.stagedRelativePath);
    } catch (const std::exception &) {
    }
}

QCoro::Task<> UploadProcessor::prepare(qsizetype index, UploadJob &job)
{
    const PrepareUploadRequest request{job.bookingID, job.files[index].originalName, job.files[index].size};
    QCoro::Task<PrepareUploadResponse> preparing = m_client.authorizedJSONRequest<PrepareUploadResponse>(
        job.accountID, preparePath, "POST", {}, request);
    const PrepareUploadResponse response = co_await std::move(preparing);
    // Refused before it is stored: the stored address no longer shows how it was written.
    TUSUploader::requireExactScheme(response.signedUrlText);
    job.heldForPayment = job.heldForPayment || response.heldForPayment;
    // The prepared upload is replaced as a whole, which drops any earlier resume URL. It is stored
    // at once, so a later pass reuses it.
    job.files[index].preparedUpload =
        PreparedUpload{response.signedUrl, response.token,    response.bucket, response.path,
                       response.fileName,  response.fileSize, std::nullopt,    0};
    storeJob(job);
}

QCoro::Task<> UploadProcessor::upload(qsizetype index, UploadJob &job, QUrl stagedURL,
                                      MacConfiguration configuration)
{
    if (!job.files[index].preparedUpload) {
        throw VelbrookError::upload(QStringLiteral("The upload is not prepared."));
    }
    const QueuedFile file = job.files[index];
    const PreparedUpload &prepared = *file.preparedUpload;
    const QString contentType = FileTypes::mimeType(prepared.fileName);

    FileProgressRecorder recorder(m_store, m_clock, job.id, file.id);
    // The uploader awaits both before its call returns, so the recorder outlives them.
    TUSUploader::ResumeStateCallback onResumeState = [recorder = &recorder](TUSResumeState state) {
        return recorder->recordResumeState(std::move(state));
    };
    TUSUploader::ProgressCallback onProgress = [recorder = &recorder](double progress) {
        return recorder->recordProgress(progress);
    };

    std::optional<TUSResumeState> result;
    bool refusedBeforeSending = false;
    std::exception_ptr failure;
    try {
        // The token of the current pass goes with the upload, so cancelPass stops it.
        QCoro::Task<TUSResumeState> sending = m_uploader.upload(
            stagedURL, file.size, prepared.signedUrl, prepared.token, configuration.supabaseAnonKey,
            prepared.bucket, prepared.path, contentType, prepared.tusUploadUrl, std::move(onResumeState),
            std::move(onProgress), m_passCancellation);
        result = co_await std::move(sending);
    } catch (const TUSUploadError &error) {
        // invalidEndpoint can come from the signed URL, the stored resume URL or a creation
        // Location; forgetRefusedResumeURL tells these apart.
        refusedBeforeSending = error.errorCase() == TUSUploadError::Case::invalidEndpoint;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        recorder.flush();
        if (refusedBeforeSending) {
            forgetRefusedResumeURL(job, index);
        }
        std::rethrow_exception(failure);
    }
    recorder.discard();

    QueuedFile &updated = job.files[index];
    if (updated.preparedUpload) {
        // The final state goes into the in-memory job, so deliver's next storeJob persists it.
        updated.preparedUpload->tusUploadUrl = result->uploadURL;
        updated.preparedUpload->uploadedBytes = result->uploadedBytes;
    }
    updated.progress = 1;
}

void UploadProcessor::forgetRefusedResumeURL(UploadJob &job, qsizetype index)
{
    QueuedFile &file = job.files[index];
    if (!file.preparedUpload || !file.preparedUpload->tusUploadUrl) {
        return;
    }
    // Only a resume URL that the uploader's own check refuses is dropped; a refused
    // signed URL or creation answer leaves the stored upload alone.
    try {
        const QUrl endpoint = TUSUploader::signedUploadEndpoint(file.preparedUpload->signedUrl);
        try {
            TUSUploader::validatedUploadURL(*file.preparedUpload->tusUploadUrl, endpoint);
            // The resume URL passes its own check, so the refusal came from elsewhere and it is
            // kept.
            return;
        } catch (const TUSUploadError &) {
        }
    } catch (const TUSUploadError &) {
        return;
    }
    const auto forget = [](QueuedFile &stored) {
        if (stored.preparedUpload) {
            stored.preparedUpload->tusUploadUrl.reset();
            stored.preparedUpload->uploadedBytes = 0;
        }
        stored.progress = 0;
    };
    // The resume URL is cleared in memory and in the store, so a later storeJob cannot bring it
    // back.
    forget(file);
    changeStoredFile(m_store, m_clock, job.id, file.id, forget);
}

QCoro::Task<> UploadProcessor::notify(QString title, QString body)
{
    // Notification failures are swallowed, so they never change a job's outcome.
    try {
        QCoro::Task<> posted = m_notifications.notify(std::move(title), std::move(body));
        co_await std::move(posted);
    } catch (...) {
    }
}

QString UploadProcessor::userMessage(std::exception_ptr error)
{
    return describe(error,
                    QStringLiteral("The upload could not be completed. Check your connection and try again."),
                    GeneralFailures::fallback);
}

QCoro::Task<> UploadProcessor::persistResumeState(SharedStore &store, const Clock &clock, QUuid jobID,
                                                  QUuid fileID, TUSResumeState state)
{
    // Completes without suspending; store failures are swallowed by changeStoredFile.
    changeStoredFile(store, clock, jobID, fileID, [&](QueuedFile &file) { storeResumeState(state, file); });
    co_return;
}

QCoro::Task<> UploadProcessor::persistProgress(SharedStore &store, const Clock &clock, QUuid jobID,
                                               QUuid fileID, double progress)
{
    changeStoredFile(store, clock, jobID, fileID, [&](QueuedFile &file) { storeProgress(progress, file); });
    co_return;
}

void UploadProcessor::changeStoredFile(SharedStore &store, const Clock &clock, const QUuid &jobID,
                                       const QUuid &fileID, const std::function<void(QueuedFile &)> &change)
{
    try {
        // The clock is read once before mutate, and every std::exception from the store is
        // swallowed.
        const QDateTime now = clock.now();
        store.mutate([&](CompanionState &state) { updateQueuedFile(state, jobID, fileID, change, now); });
    } catch (const std::exception &) {
    }
}

void UploadProcessor::updateQueuedFile(CompanionState &state, const QUuid &jobID, const QUuid &fileID,
                                       const std::function<void(QueuedFile &)> &change, const QDateTime &now)
{
    const auto job = std::find_if(state.jobs.begin(), state.jobs.end(),
                                  [&](const UploadJob &candidate) { return candidate.id == jobID; });
    // A missing job or file leaves the state unchanged.
    if (job == state.jobs.end()) {
        return;
    }
    const auto file = std::find_if(job->files.begin(), job->files.end(),
                                   [&](const QueuedFile &candidate) { return candidate.id == fileID; });
    if (file == job->files.end()) {
        return;
    }
    change(*file);
    // Any change also marks the whole job uploading and updates its timestamp.
    job->status = UploadJobStatus::uploading;
    job->updatedAt = now;
}

void UploadProcessor::storeResumeState(const TUSResumeState &state, QueuedFile &file)
{
    if (file.preparedUpload) {
        file.preparedUpload->tusUploadUrl = state.uploadURL;
        file.preparedUpload->uploadedBytes = state.uploadedBytes;
    }
}

void UploadProcessor::storeProgress(double progress, QueuedFile &file)
{
    // NaN becomes 0 and other values are clamped; for example, 1.2 becomes 1 and -0.1 becomes 0.
    file.progress = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    file.status = QueuedFileStatus::uploading;
}

void UploadProcessor::storeJob(const UploadJob &job)
{
    // Store failures propagate to the caller; the variant below swallows std::exception ones.
    m_store.updateJob(job);
}

void UploadProcessor::storeJobIgnoringFailure(const UploadJob &job)
{
    try {
        m_store.updateJob(job);
    } catch (const std::exception &) {
    }
}

void UploadProcessor::report(std::exception_ptr error, const QString &operation) const
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        m_reportFailure(failure, operation);
    } catch (...) {
        // A thrown value not derived from std::exception is still reported, under a generic
        // message.
        m_reportFailure(std::runtime_error("unknown failure"), operation);
    }
}

void UploadProcessor::throwIfPassCancelled() const
{
    if (m_passCancellation) {
        m_passCancellation->throwIfCancelled();
    }
}

bool UploadProcessor::isPassCancellation(std::exception_ptr error) const
{
    // Only a CancellationError while this pass's token is cancelled counts as a cancelled pass.
    return m_passCancellation && m_passCancellation->isCancelled() && holds<CancellationError>(error);
}

} // namespace velbrook

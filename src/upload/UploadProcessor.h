#pragma once

#include "foundation/base/CancellationToken.h"
#include "foundation/base/Clock.h"
#include "foundation/state/CompanionState.h"
#include "foundation/api/MacConfiguration.h"
#include "upload/TUSResumeState.h"

#include <QMetaObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>

namespace velbrook {

class NotificationCenter;
class SharedStore;
class TUSUploader;
class VelbrookClient;

// Works through the shared upload queue: one pass at a time, one job at a time, the
// oldest job first, every file of a job in order. Each step of a file's delivery is
// written to the state file at once, so the app's views follow it and a pass that is cut
// off (quit, crash, lost network) resumes from what was stored. The uploader's reports
// while the bytes flow go through a FileProgressRecorder, which writes a new upload
// address at once and the mere advances at most twice a second. Jobs of every stored
// account are delivered, whether or not the account is unlocked.
//
// Used from the main thread only; its coroutines interleave at each co_await.
class UploadProcessor {
public:
    // Hands a failed operation to the crash reporter (main thread).
    using FailureReporter = std::function<void(const std::exception &error, const QString &operation)>;

    static inline const QList<double> defaultRetryDelays{0, 3, 5, 10, 20};

    UploadProcessor(SharedStore &store, VelbrookClient &client, TUSUploader &uploader,
                    NotificationCenter &notifications, const Clock &clock = Clock::system(),
                    FailureReporter reportFailure = {});
    virtual ~UploadProcessor() = default;

    UploadProcessor(const UploadProcessor &) = delete;
    UploadProcessor &operator=(const UploadProcessor &) = delete;

    // The process's processor on the shared store and client, an uploader with the
    // default retry delays and the desktop's notifications. Built on first use from the
    // main thread; never released.
    static UploadProcessor &shared();

    bool isProcessing() const { return m_isProcessing; }

    // Runs one pass over the queue; returns at once when a pass is already running.
    // Never throws. `cancellation` is observed only while this pass runs: the pass works
    // on a token of its own, so nothing the caller does after the pass sees a
    // cancellation of it.
    QCoro::Task<> processQueue(std::shared_ptr<CancellationToken> cancellation = nullptr);
    // Cancels the running pass, if any, and nothing else.
    void cancelPass();

    // Delivers one job (a copy of the stored job) and records its outcome. Never throws.
    virtual QCoro::Task<> process(UploadJob job);
    // Copies the stored resume state and progress of the job's undelivered files into
    // `job`, so that storing it does not put older values back.
    virtual QCoro::Task<> refreshPreparedUploads(UploadJob &job);
    // Delivers the file at `index` of `job`, recording every step; throws on failure.
    virtual QCoro::Task<> deliver(qsizetype index, UploadJob &job, MacConfiguration configuration);
    // One resumable upload of the file's prepared upload; updates `job` only.
    virtual QCoro::Task<> upload(qsizetype index, UploadJob &job, QUrl stagedURL,
                                 MacConfiguration configuration);
    // Never throws.
    virtual QCoro::Task<> notify(QString title, QString body);

    // The user-facing message of a failed delivery.
    static QString userMessage(std::exception_ptr error);

    // Each writes one report of the uploader into the stored file record by job and file
    // id, at once. A failed write is dropped.
    static QCoro::Task<> persistResumeState(SharedStore &store, const Clock &clock, QUuid jobID, QUuid fileID,
                                            TUSResumeState state);
    static QCoro::Task<> persistProgress(SharedStore &store, const Clock &clock, QUuid jobID, QUuid fileID,
                                         double progress);

    // Applies `change` to the stored file with that id in the job with that id and marks
    // the job uploading; a job or file that is gone leaves the state as it is.
    static void updateQueuedFile(CompanionState &state, const QUuid &jobID, const QUuid &fileID,
                                 const std::function<void(QueuedFile &)> &change, const QDateTime &now);
    static void storeResumeState(const TUSResumeState &state, QueuedFile &file);
    static void storeProgress(double progress, QueuedFile &file);

private:
    QCoro::Task<> prepare(qsizetype index, UploadJob &job);
    void storeJob(const UploadJob &job);
    void storeJobIgnoringFailure(const UploadJob &job);
    void report(std::exception_ptr error, const QString &operation) const;
    void throwIfPassCancelled() const;
    bool isPassCancellation(std::exception_ptr error) const;
    // Drops a stored resume URL that the uploader refuses before sending anything.
    void forgetRefusedResumeURL(UploadJob &job, qsizetype index);
    // updateQueuedFile as one write to the store; a failed write is dropped.
    static void changeStoredFile(SharedStore &store, const Clock &clock, const QUuid &jobID,
                                 const QUuid &fileID, const std::function<void(QueuedFile &)> &change);

    SharedStore &m_store;
    VelbrookClient &m_client;
    TUSUploader &m_uploader;
    NotificationCenter &m_notifications;
    const Clock &m_clock;
    FailureReporter m_reportFailure;
    bool m_isProcessing = false;
    std::shared_ptr<CancellationToken> m_passCancellation;
};

} // namespace velbrook

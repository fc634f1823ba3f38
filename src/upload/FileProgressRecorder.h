#pragma once

#include "foundation/base/Clock.h"
#include "upload/TUSResumeState.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QUuid>

#include <optional>

namespace velbrook {

class SharedStore;

// Writes the uploader's reports for one upload of one file into the stored file record.
// Every write rewrites the whole state file, and the uploader reports several times per
// chunk, so the reports that only move the upload forward are coalesced:
// - a resume state with an upload address not written yet is written at once;
// - a resume state that only moves the offset is written at most once per interval,
//   counted from the last such write (so the first one goes at once);
// - a progress report is written at most once per interval, the first one at once.
// The newest report held back goes with the next write of its kind (a resume state's
// write takes the held progress along), and with the end of an upload that fails. What a
// killed pass leaves is the stored address and an offset at or behind the server's, from
// which the next pass resumes with an offset query. Status changes are the processor's
// own writes and are never held.
class FileProgressRecorder {
public:
    static constexpr qint64 intervalMilliseconds = 500;

    FileProgressRecorder(SharedStore &store, const Clock &clock, QUuid jobID, QUuid fileID);

    FileProgressRecorder(const FileProgressRecorder &) = delete;
    FileProgressRecorder &operator=(const FileProgressRecorder &) = delete;

    // The uploader's two callbacks. Never throw: a failed write is dropped.
    QCoro::Task<> recordResumeState(TUSResumeState state);
    QCoro::Task<> recordProgress(double progress);

    // The upload ended without its final state: writes what is held, so the stored record
    // is as new as the reports.
    void flush();
    // The upload ended with its final state, which the processor stores itself: what is
    // held is older and is dropped.
    void discard();

private:
    // Writes the held progress, and the held resume state when `withState`; true when
    // something was written.
    bool write(bool withState);
    using Instant = std::chrono::steady_clock::time_point;
    // Counted on the monotonic clock: setting the wall clock back must not hold writes back.
    static bool due(const std::optional<Instant> &lastWrite, Instant now);

    SharedStore &m_store;
    const Clock &m_clock;
    QUuid m_jobID;
    QUuid m_fileID;
    std::optional<TUSResumeState> m_heldState;
    std::optional<double> m_heldProgress;
    std::optional<QUrl> m_writtenURL;
    std::optional<Instant> m_lastOffsetWrite;
    std::optional<Instant> m_lastProgressWrite;
};

} // namespace velbrook

/*
 * Coalesces the uploader's resume-state and progress reports for one queued file into writes to
 * the shared store. The two record calls keep only the newest report, and call write once that
 * kind's interval has passed. flush and discard settle whatever is held when the upload ends.
 * write clears a report only after the store mutation succeeds, so a failed write keeps it for the
 * next one.
 */
#include "upload/FileProgressRecorder.h"

#include "foundation/store/SharedStore.h"
#include "upload/UploadProcessor.h"

namespace velbrook {

FileProgressRecorder::FileProgressRecorder(SharedStore &store, const Clock &clock, QUuid jobID, QUuid fileID)
    : m_store(store), m_clock(clock), m_jobID(jobID), m_fileID(fileID)
{}

bool FileProgressRecorder::due(const std::optional<Instant> &lastWrite, Instant now)
{
    return !lastWrite || now - *lastWrite >= std::chrono::milliseconds(intervalMilliseconds);
}

QCoro::Task<> FileProgressRecorder::recordResumeState(TUSResumeState state)
{
    const Instant now = m_clock.monotonicNow();
    const bool newAddress = m_writtenURL != state.uploadURL;
    // A new address is written at once and does not start the offset interval; only offset moves
    // are timed. Example: with the last offset write at 1000 ms, a report at 1300 ms is held and
    // one at 1500 ms is written.
    const bool offsetDue = !newAddress && due(m_lastOffsetWrite, now);
    m_heldState = std::move(state);
    if ((newAddress || offsetDue) && write(true) && offsetDue) {
        m_lastOffsetWrite = now;
    }
    co_return;
}

QCoro::Task<> FileProgressRecorder::recordProgress(double progress)
{
    m_heldProgress = progress;
    if (due(m_lastProgressWrite, m_clock.monotonicNow())) {
        write(false);
    }
    co_return;
}

void FileProgressRecorder::flush()
{
    write(true);
}

bool FileProgressRecorder::write(bool withState)
{
    // Without withState a held resume state stays held, and only the progress is written.
    const std::optional<TUSResumeState> state = withState ? m_heldState : std::nullopt;
    const std::optional<double> progress = m_heldProgress;
    if (!state && !progress) {
        return false;
    }
    const Instant written = m_clock.monotonicNow();
    try {
        m_store.mutate([&](CompanionState &stored) {
            UploadProcessor::updateQueuedFile(
                stored, m_jobID, m_fileID,
                [&](QueuedFile &file) {
                    if (state) {
                        UploadProcessor::storeResumeState(*state, file);
                    }
                    if (progress) {
                        UploadProcessor::storeProgress(*progress, file);
                    }
                },
                m_clock.now());
        });
    } catch (const std::exception &) {
        // Still held for the next write; a write that never succeeds costs no more than
        // it did before, and the next pass's offset query makes up for what is lost.
        return false;
    }
    // Remembering the address makes the next resume state that carries it count as an offset move.
    if (state) {
        m_heldState.reset();
        m_writtenURL = state->uploadURL;
    }
    if (progress) {
        m_heldProgress.reset();
        m_lastProgressWrite = written;
    }
    return true;
}

void FileProgressRecorder::discard()
{
    m_heldState.reset();
    m_heldProgress.reset();
}

} // namespace velbrook

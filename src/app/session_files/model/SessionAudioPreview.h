#pragma once

#include "app/session_files/model/AudioPreviewEvent.h"
#include "app/session_files/model/AudioPreviewPhase.h"
#include "app/session_files/model/AudioPreviewPlaying.h"
#include "foundation/api/SessionAudioPreviewLink.h"
#include "foundation/api/SessionFile.h"
#include "foundation/api/SessionFilesDestination.h"
#include "foundation/base/Clock.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace velbrook {

class SessionAudioPreviewLoading;

// The audio preview of one session files screen, on the main thread: which file plays,
// in which phase, where, and why it failed. It fetches a short-lived link, checks it,
// hands it to the engine and turns the engine's events into its state. Every new
// request, pause and stop takes a new generation; a link that arrives after one of them
// is dropped. No operation throws: the only error text is errorMessage.
//
// The client passed to toggle must outlive the operation.
class SessionAudioPreview : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> fileID READ fileID NOTIFY fileIDChanged)
    Q_PROPERTY(velbrook::AudioPreviewPhase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    // A paused preview resumes without a new link only while its link has longer than
    // this left: resuming on a link about to expire would fail a moment later.
    static constexpr qint64 resumeMarginSeconds = 30;

    // Owns `engine`; `clock` must outlive the preview.
    explicit SessionAudioPreview(std::unique_ptr<AudioPreviewPlaying> engine, const Clock &clock = Clock::system(),
                                 QObject *parent = nullptr);
    ~SessionAudioPreview() override;

    // A delivered file's id or "prep:" and a prep item's id; stays after a failure so the
    // message shows under the file that was asked for.
    const std::optional<QString> &fileID() const { return m_fileID; }
    AudioPreviewPhase phase() const { return m_phase; }
    double elapsed() const { return m_elapsed; }
    // 0 until the engine reports a length.
    double duration() const { return m_duration; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    AudioPreviewPlaying &engine() const { return *m_engine; }
    const std::optional<SessionFilesDestination> &destination() const { return m_destination; }
    // Set only from a usable link; cleared by every stop, new request and engine failure.
    const std::optional<SessionAudioPreviewLink> &link() const { return m_link; }
    qint64 generation() const { return m_generation; }

    // The preview button: pauses the same preview while it plays or loads, resumes it
    // while its link is fresh, else fetches a new link (continuing at elapsed() for the
    // same preview, from 0 for another). The same preview is the same file id of the same
    // account and booking.
    QCoro::Task<> toggle(QString fileID, QString accountID, qint64 bookingID, SessionAudioPreviewLoading &client);
    // A delivered file's button: does nothing for a file that is not previewable.
    QCoro::Task<> toggle(SessionFile file, QString accountID, qint64 bookingID, SessionAudioPreviewLoading &client);
    // Back to the initial state, the engine unloaded.
    void stop();
    // Ignored unless finite and a length is known; clamped to 0 ... duration().
    void seek(double seconds);
    // One engine event; ignored while no file is previewing. Reached through the engine.
    void handle(const AudioPreviewEvent &event);

signals:
    void fileIDChanged();
    void phaseChanged();
    void elapsedChanged();
    void durationChanged();
    void errorMessageChanged();

private:
    void setFileID(std::optional<QString> fileID);
    void setPhase(AudioPreviewPhase phase);
    void setElapsed(double elapsed);
    void setDuration(double duration);
    void setErrorMessage(std::optional<QString> message);
    bool linkOutlivesResumeMargin() const;

    std::optional<QString> m_fileID;
    AudioPreviewPhase m_phase = AudioPreviewPhase::idle;
    double m_elapsed = 0;
    double m_duration = 0;
    std::optional<QString> m_errorMessage;
    std::unique_ptr<AudioPreviewPlaying> m_engine;
    const Clock *m_clock;
    std::optional<SessionFilesDestination> m_destination;
    std::optional<SessionAudioPreviewLink> m_link;
    qint64 m_generation = 0;
};

} // namespace velbrook

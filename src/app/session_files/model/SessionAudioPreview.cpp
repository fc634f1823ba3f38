#include "app/session_files/model/SessionAudioPreview.h"

#include "app/session_files/model/SessionAudioPreviewLoading.h"
#include "foundation/base/ErrorDescription.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/base/VelbrookError.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace velbrook {

namespace {
const QString expiredText = QStringLiteral("The audio preview expired. Please try again.");
// Also for failures whose words name only their kind (a cancelled wait): the listener
// learns more from this.
const QString notLoadedText =
    QStringLiteral("Audio preview couldn’t be loaded. Check your connection and try again.");
const QString notPlayedText =
    QStringLiteral("This audio preview couldn’t play. Try again or open the full session.");
// A preview this close to its end when resumed starts again from the beginning.
constexpr double endTolerance = 0.1;
} // namespace

SessionAudioPreview::SessionAudioPreview(std::unique_ptr<AudioPreviewPlaying> engine, const Clock &clock,
                                         QObject *parent)
    : QObject(parent), m_engine(std::move(engine)), m_clock(&clock)
{
    const QPointer<SessionAudioPreview> self(this);
    m_engine->setOnEvent([self](const AudioPreviewEvent &event) {
        if (self) {
            self->handle(event);
        }
    });
}

SessionAudioPreview::~SessionAudioPreview()
{
    // The engine outlives this body by a moment: nothing it reports may reach a preview
    // that is half gone.
    m_engine->setOnEvent({});
}

void SessionAudioPreview::setFileID(std::optional<QString> fileID)
{
    if (m_fileID == fileID) {
        return;
    }
    m_fileID = std::move(fileID);
    emit fileIDChanged();
}

void SessionAudioPreview::setPhase(AudioPreviewPhase phase)
{
    if (m_phase == phase) {
        return;
    }
    m_phase = phase;
    emit phaseChanged();
}

void SessionAudioPreview::setElapsed(double elapsed)
{
    if (m_elapsed == elapsed) {
        return;
    }
    m_elapsed = elapsed;
    emit elapsedChanged();
}

void SessionAudioPreview::setDuration(double duration)
{
    if (m_duration == duration) {
        return;
    }
    m_duration = duration;
    emit durationChanged();
}

void SessionAudioPreview::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message) {
        return;
    }
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

bool SessionAudioPreview::linkOutlivesResumeMargin() const
{
    if (!m_link) {
        return false;
    }
    const auto expiry = JSONValue::parseTimestamp(m_link->expiresAt, JSONValue::Fraction::allowed);
    return expiry && *expiry > m_clock->now().addSecs(resumeMarginSeconds);
}

QCoro::Task<> SessionAudioPreview::toggle(QString fileID, QString accountID, qint64 bookingID,
                                          SessionAudioPreviewLoading &client)
{
    const SessionFilesDestination requested{accountID, bookingID};
    double start = 0;
    if (m_fileID == fileID && m_destination == requested) {
        if (m_phase == AudioPreviewPhase::playing || m_phase == AudioPreviewPhase::loading) {
            // A link still on its way becomes stale: while loading, this is the Cancel button.
            ++m_generation;
            m_engine->pause();
            setPhase(AudioPreviewPhase::paused);
            co_return;
        }
        if (m_phase == AudioPreviewPhase::paused && linkOutlivesResumeMargin()) {
            if (m_duration > 0 && m_elapsed >= m_duration - endTolerance) {
                m_engine->seek(0);
                setElapsed(0);
            }
            // The engine's own events move the phase.
            m_engine->resume();
            co_return;
        }
        // A stale link, a failure: a new link, continuing where the listener was.
        start = m_elapsed;
    }

    stop();
    setFileID(fileID);
    m_destination = requested;
    setPhase(AudioPreviewPhase::loading);
    const qint64 token = m_generation;

    const QPointer<SessionAudioPreview> self(this);
    std::optional<SessionAudioPreviewLink> fetched;
    std::exception_ptr failure;
    try {
        QCoro::Task<SessionAudioPreviewLink> request = client.previewLink(accountID, bookingID, fileID);
        fetched = co_await request;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_generation != token) {
        co_return;
    }
    if (fetched && fetched->isUsable(bookingID, fileID, *m_clock)) {
        m_link = fetched;
        m_engine->load(fetched->url());
        if (start > 0) {
            m_engine->seek(start);
        }
        // Stays loading until the engine reports.
        m_engine->resume();
        co_return;
    }
    if (fetched) {
        failure = std::make_exception_ptr(VelbrookError::server(expiredText));
    }
    setPhase(AudioPreviewPhase::failed);
    setErrorMessage(describe(failure, notLoadedText, GeneralFailures::fallback));
}

QCoro::Task<> SessionAudioPreview::toggle(SessionFile file, QString accountID, qint64 bookingID,
                                          SessionAudioPreviewLoading &client)
{
    if (!file.isPreviewable()) {
        co_return;
    }
    QCoro::Task<> forwarded = toggle(file.id, std::move(accountID), bookingID, client);
    co_await forwarded;
}

void SessionAudioPreview::stop()
{
    ++m_generation;
    setFileID(std::nullopt);
    m_destination.reset();
    m_link.reset();
    m_engine->stop();
    setPhase(AudioPreviewPhase::idle);
    setElapsed(0);
    setDuration(0);
    setErrorMessage(std::nullopt);
}

void SessionAudioPreview::seek(double seconds)
{
    if (!std::isfinite(seconds) || !(m_duration > 0)) {
        return;
    }
    setElapsed(std::clamp(seconds, 0.0, m_duration));
    m_engine->seek(m_elapsed);
}

void SessionAudioPreview::handle(const AudioPreviewEvent &event)
{
    if (!m_fileID) {
        return;
    }
    switch (event.kind) {
    case AudioPreviewEvent::Kind::phase:
        setPhase(event.newPhase);
        break;
    case AudioPreviewEvent::Kind::progress:
        if (std::isfinite(event.elapsed)) {
            setElapsed(std::max(0.0, event.elapsed));
        }
        // The player forgets the length at times (NaN, 0): the last known one stays.
        if (std::isfinite(event.duration) && event.duration > 0) {
            setDuration(event.duration);
        }
        break;
    case AudioPreviewEvent::Kind::ended:
        setPhase(AudioPreviewPhase::paused);
        if (m_duration > 0) {
            setElapsed(m_duration);
        }
        break;
    case AudioPreviewEvent::Kind::failed:
        // fileID, destination and the times stay, so a retry continues where it broke off.
        m_engine->stop();
        m_link.reset();
        setPhase(AudioPreviewPhase::failed);
        setErrorMessage(notPlayedText);
        break;
    }
}

} // namespace velbrook

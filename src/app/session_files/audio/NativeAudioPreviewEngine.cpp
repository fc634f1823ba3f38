#include "app/session_files/audio/NativeAudioPreviewEngine.h"

#include "app/session_files/audio/ForwardBuffer.h"
#include "app/session_files/audio/MediaBackend.h"
#include "app/session_files/audio/PlayerStateMapping.h"

#include <QAudioOutput>
#include <QLoggingCategory>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace velbrook {

namespace {

Q_LOGGING_CATEGORY(lcAudioPreview, "audio-preview")

// The player's own words with every address taken out: a signed link is a secret.
QString withoutAddresses(QString text)
{
    static const QRegularExpression address(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://\\S*"));
    return text.replace(address, QStringLiteral("<address>"));
}

} // namespace

bool NativeAudioPreviewEngine::decodersInstalled()
{
    MediaBackend::choose();
    return !QMediaFormat().supportedFileFormats(QMediaFormat::Decode).isEmpty();
}

NativeAudioPreviewEngine::NativeAudioPreviewEngine(DecoderCheck decoders, QObject *parent)
    : QObject(parent), m_decoders(std::move(decoders))
{
    m_progress.setInterval(progressIntervalMs);
    connect(&m_progress, &QTimer::timeout, this, &NativeAudioPreviewEngine::reportProgress);
}

NativeAudioPreviewEngine::~NativeAudioPreviewEngine()
{
    stop();
}

bool NativeAudioPreviewEngine::ensurePlayer()
{
    if (m_player) {
        return true;
    }
    MediaBackend::choose();
    if (!m_decodersFound) {
        // Plug-ins do not come and go while the program runs: asking once is enough.
        m_decodersFound = m_decoders && m_decoders();
    }
    if (!*m_decodersFound) {
        qCWarning(lcAudioPreview,
                  "No audio preview: the media backend (%s) decodes nothing here; "
                  "it needs GStreamer's base, good and libav plug-ins",
                  MediaBackend::name);
        return false;
    }
    m_output = std::make_unique<QAudioOutput>();
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(m_output.get());
    // The player has loaded GStreamer: its readers can now be given their bound.
    ForwardBuffer::bound();
    return true;
}

void NativeAudioPreviewEngine::post(std::function<void()> call)
{
    const quint64 token = m_token;
    QMetaObject::invokeMethod(
        this,
        [this, token, call = std::move(call)] {
            if (token == m_token) {
                call();
            }
        },
        Qt::QueuedConnection);
}

void NativeAudioPreviewEngine::load(const QUrl &url)
{
    stop();
    if (!ensurePlayer()) {
        // Reported later, as a player's own failure would be: the listener is in the middle
        // of asking for this item now.
        post([this] {
            m_failed = true;
            report(AudioPreviewEvent::failed());
        });
        return;
    }
    const auto state = [this] {
        post([this] { reportState(); });
    };
    connect(m_player.get(), &QMediaPlayer::playbackStateChanged, this, state);
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, state);
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &reason) {
                post([this, reason] { reportState(withoutAddresses(reason)); });
            });
    connect(m_player.get(), &QMediaPlayer::seekableChanged, this,
            [this] { post([this] { applyPendingSeek(); }); });
    m_player->setSource(url);
    m_progress.start();
}

void NativeAudioPreviewEngine::resume()
{
    if (m_player && !m_player->source().isEmpty()) {
        m_player->play();
    }
}

void NativeAudioPreviewEngine::pause()
{
    if (m_player && !m_player->source().isEmpty()) {
        m_player->pause();
    }
}

void NativeAudioPreviewEngine::seek(double seconds)
{
    if (!m_player || m_player->source().isEmpty() || !std::isfinite(seconds)) {
        return;
    }
    const qint64 position = std::llround(std::max(0.0, seconds) * 1000);
    if (!m_player->isSeekable()) {
        // The player ignores a seek it cannot make yet; a listener who resumes at 42 s
        // must not hear the start again.
        m_pendingSeek = position;
        return;
    }
    m_pendingSeek.reset();
    m_player->setPosition(position);
}

void NativeAudioPreviewEngine::stop()
{
    if (m_player) {
        m_player->disconnect(this);
    }
    ++m_token;
    m_progress.stop();
    m_pendingSeek.reset();
    m_failed = false;
    if (m_player) {
        m_player->stop();
        m_player->setSource(QUrl());
    }
}

void NativeAudioPreviewEngine::reportState(const std::optional<QString> &error)
{
    if (m_failed) {
        return;
    }
    // The error signal, not error(): play() clears error(), after which the player may go
    // on to claim it plays an item that never loaded.
    const std::optional<AudioPreviewEvent> event =
        previewEventFor(m_player->playbackState(), m_player->mediaStatus(), error.has_value());
    if (!event) {
        return;
    }
    m_failed = event->kind == AudioPreviewEvent::Kind::failed;
    if (m_failed) {
        // The first reason only: what follows a missing decoder ("Internal data stream
        // error") says less. The backend's own warning before it names the media type.
        qCWarning(lcAudioPreview).noquote()
            << "The audio preview could not play:"
            << (error ? *error : QStringLiteral("the player found the media invalid"));
    }
    report(*event);
}

void NativeAudioPreviewEngine::reportProgress()
{
    // The position moves only while playing; a tick while paused or after the end could
    // only pull the listener's position back to wherever the player rests.
    if (m_failed || !m_player || m_player->playbackState() != QMediaPlayer::PlayingState) {
        return;
    }
    const qint64 position = m_pendingSeek.value_or(m_player->position());
    const qint64 duration = m_player->duration();
    report(AudioPreviewEvent::progress(double(position) / 1000,
                                       duration > 0 ? double(duration) / 1000
                                                    : std::numeric_limits<double>::quiet_NaN()));
}

void NativeAudioPreviewEngine::applyPendingSeek()
{
    if (m_pendingSeek && m_player->isSeekable()) {
        m_player->setPosition(*std::exchange(m_pendingSeek, std::nullopt));
    }
}

} // namespace velbrook

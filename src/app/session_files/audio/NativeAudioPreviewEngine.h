#pragma once

#include "app/session_files/model/AudioPreviewPlaying.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAudioOutput;
class QMediaPlayer;

namespace velbrook {

// The streaming player behind the audio preview, on Qt Multimedia. It plays one link at a
// time and tells its listener what the player does; which file plays and what the user
// sees are the preview's business.
//
// Every player signal comes back as a queued call stamped with the current item's token,
// and load and stop take a new token: a call of an item that was stopped or replaced in
// the meantime is dropped, and a call that still applies reads the player's state afresh,
// so two quick changes each report what holds when they run.
class NativeAudioPreviewEngine final : public QObject, public AudioPreviewPlaying {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NativeAudioPreviewEngine)

public:
    // Whether the media backend can decode anything at all.
    using DecoderCheck = std::function<bool()>;

    // Asks the media backend (MediaBackend's, chosen here first) for its decoders. Building
    // a player without them can bring the whole process down, so no player is built until
    // this says yes.
    static bool decodersInstalled();

    // Position reports, four a second while playing.
    static constexpr int progressIntervalMs = 250;

    explicit NativeAudioPreviewEngine(DecoderCheck decoders = &NativeAudioPreviewEngine::decodersInstalled,
                                      QObject *parent = nullptr);
    ~NativeAudioPreviewEngine() override;

    void load(const QUrl &url) override;
    void resume() override;
    void pause() override;
    void seek(double seconds) override;
    void stop() override;

    // Built on the first load, and only when decoders exist.
    const QMediaPlayer *player() const { return m_player.get(); }

private:
    bool ensurePlayer();
    // Runs `call` later, and only while the item current now is still loaded.
    void post(std::function<void()> call);
    // `error`: the reason the player gave with its error signal, if this is one.
    void reportState(const std::optional<QString> &error = std::nullopt);
    void reportProgress();
    void applyPendingSeek();

    DecoderCheck m_decoders;
    std::optional<bool> m_decodersFound;
    // Declared before the player, which uses it and so must go first.
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    QTimer m_progress;
    quint64 m_token = 0;
    // A failure is the last thing the listener hears of an item.
    bool m_failed = false;
    // A seek asked for before the item could seek, in milliseconds.
    std::optional<qint64> m_pendingSeek;
};

} // namespace velbrook

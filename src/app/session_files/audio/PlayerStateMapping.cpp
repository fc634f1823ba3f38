/*
 * Maps one player state, media status and error flag to at most one preview event, checking them
 * in a fixed order so the first rule that matches wins.
 */
#include "app/session_files/audio/PlayerStateMapping.h"

namespace velbrook {

std::optional<AudioPreviewEvent> previewEventFor(QMediaPlayer::PlaybackState state,
                                                 QMediaPlayer::MediaStatus status, bool hasError)
{
    if (hasError || status == QMediaPlayer::InvalidMedia) {
        return AudioPreviewEvent::failed();
    }
    if (status == QMediaPlayer::EndOfMedia) {
        return AudioPreviewEvent::ended();
    }
    if (status == QMediaPlayer::NoMedia) {
        return std::nullopt;
    }
    // Stopped and paused both read as paused once an item is present, whatever the status.
    if (state != QMediaPlayer::PlayingState) {
        return AudioPreviewEvent::phase(AudioPreviewPhase::paused);
    }
    // For example, PlayingState with BufferingMedia gives loading, and with BufferedMedia gives
    // playing.
    switch (status) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
        return AudioPreviewEvent::phase(AudioPreviewPhase::playing);
    case QMediaPlayer::LoadingMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::StalledMedia:
        return AudioPreviewEvent::phase(AudioPreviewPhase::loading);
    default:
        return std::nullopt;
    }
}

} // namespace velbrook

#pragma once

#include "app/session_files/model/AudioPreviewPhase.h"

namespace velbrook {

// What an audio engine reports about the item it has loaded.
struct AudioPreviewEvent {
    enum class Kind {
        // The player's state changed: loading, playing or paused.
        phase,
        // Position and length in seconds; either is NaN or infinite while the player
        // does not know it.
        progress,
        // The item played to its end.
        ended,
        // The item failed to play, or stopped with an error.
        failed,
    };

    Kind kind = Kind::ended;
    AudioPreviewPhase newPhase = AudioPreviewPhase::idle;
    double elapsed = 0;
    double duration = 0;

    static AudioPreviewEvent phase(AudioPreviewPhase phase) { return {Kind::phase, phase, 0, 0}; }
    static AudioPreviewEvent progress(double elapsed, double duration)
    {
        return {Kind::progress, AudioPreviewPhase::idle, elapsed, duration};
    }
    static AudioPreviewEvent ended() { return {Kind::ended, AudioPreviewPhase::idle, 0, 0}; }
    static AudioPreviewEvent failed() { return {Kind::failed, AudioPreviewPhase::idle, 0, 0}; }
};

} // namespace velbrook

#pragma once

#include "app/session_files/model/AudioPreviewEvent.h"

#include <QMediaPlayer>

#include <optional>

namespace velbrook {

// What the preview hears of the player's state: a failure wins over everything (the
// player may go on reporting playing after an error), the end of the item comes next,
// and "playing" only once data flows; until then the listener sees loading. Nothing for
// a player that has no item.
std::optional<AudioPreviewEvent> previewEventFor(QMediaPlayer::PlaybackState state,
                                                 QMediaPlayer::MediaStatus status, bool hasError);

} // namespace velbrook

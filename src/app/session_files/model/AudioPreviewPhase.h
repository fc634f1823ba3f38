#pragma once

namespace velbrook {

// What the preview shows: Play (idle, paused, failed), Cancel (loading) or Pause (playing).
enum class AudioPreviewPhase { idle, loading, playing, paused, failed };

} // namespace velbrook

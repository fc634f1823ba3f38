#pragma once

namespace velbrook {

// The one media backend the preview is built and tested on: GStreamer. Another backend
// that a Qt build may prefer (ffmpeg, say) runs paths no test has seen, and crashes
// without an audio device.
class MediaBackend {
public:
    static constexpr const char *name = "gstreamer";

    // Names the backend for Qt Multimedia, whatever the environment says. Qt reads the
    // choice once, on the first use of anything multimedia: call this before that.
    static void choose();
};

} // namespace velbrook

#pragma once

#include <QtGlobal>

namespace velbrook {

// The preview reads a link at most 5 s ahead of what plays. Qt 6.4's player has no call
// for it; its GStreamer backend reads a link through a uridecodebin element, whose
// buffer-duration is that bound. The backend's pipeline is its own, so the bound is given
// to every such element as it joins a pipeline in this process (the preview is the only
// player the app has).
class ForwardBuffer final {
public:
    ForwardBuffer() = delete;

    static constexpr qint64 nanoseconds = 5'000'000'000;

    // Once GStreamer is loaded (a player has been built); does nothing before, or again.
    static void bound();
};

} // namespace velbrook

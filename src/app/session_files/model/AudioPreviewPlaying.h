#pragma once

#include "app/session_files/model/AudioPreviewEvent.h"

#include <QUrl>

#include <functional>

namespace velbrook {

// The player behind an audio preview. The preview decides what plays and when; the engine
// plays it and reports through the handler, on the main thread and only about the item
// it has loaded now, so a late event of an unloaded item can never move the preview.
class AudioPreviewPlaying {
public:
    using EventHandler = std::function<void(const AudioPreviewEvent &)>;

    virtual ~AudioPreviewPlaying() = default;

    const EventHandler &onEvent() const { return m_onEvent; }
    void setOnEvent(EventHandler handler) { m_onEvent = std::move(handler); }

    // Drops what was loaded, as stop() does, and prepares `url`; playback waits for resume().
    virtual void load(const QUrl &url) = 0;
    virtual void resume() = 0;
    virtual void pause() = 0;
    virtual void seek(double seconds) = 0;
    // Pauses, unloads and stops observing the item; reports nothing.
    virtual void stop() = 0;

protected:
    void report(const AudioPreviewEvent &event) const
    {
        if (m_onEvent) {
            m_onEvent(event);
        }
    }

private:
    EventHandler m_onEvent;
};

} // namespace velbrook

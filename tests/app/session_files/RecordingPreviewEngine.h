#pragma once

#include "app/session_files/model/AudioPreviewPlaying.h"

#include <QStringList>

namespace velbrook::test {

// An engine that plays nothing: it writes down every call ("load <url>", "seek 42",
// "resume", "pause", "stop") and reports the events the test sends.
class RecordingPreviewEngine final : public AudioPreviewPlaying {
public:
    QStringList calls;

    void load(const QUrl &url) override { calls << QStringLiteral("load ") + url.toString(); }
    void resume() override { calls << QStringLiteral("resume"); }
    void pause() override { calls << QStringLiteral("pause"); }
    void seek(double seconds) override { calls << QStringLiteral("seek ") + QString::number(seconds); }
    void stop() override { calls << QStringLiteral("stop"); }

    void send(const AudioPreviewEvent &event) const { report(event); }

    // The calls since the last take.
    QStringList take() { return std::exchange(calls, {}); }
};

} // namespace velbrook::test

#pragma once

#include <QByteArray>
#include <QString>

namespace velbrook::test {

// A 440 Hz mono tone of `seconds` in the file format named by its extension ("wav", "aif",
// "aiff", "flac", "mp3", "m4a", "aac"), encoded by the machine's own GStreamer encoders
// through gst-launch-1.0 (setup.sh --tests installs it). Throws std::runtime_error naming
// what is missing when the tone cannot be made, so that a test fails with the reason.
QByteArray encodedTone(const QString &format, double seconds);

} // namespace velbrook::test

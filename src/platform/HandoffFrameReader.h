#pragma once

#include <QByteArray>
#include <QList>

namespace velbrook {

// Frames of the URL hand-off socket: a 4-byte big-endian length, then that many bytes.
// The reader reassembles frames from chunks as they arrive and refuses any length
// outside 1...maximumPayloadSize before reading the payload.
class HandoffFrameReader {
public:
    static constexpr qsizetype maximumPayloadSize = 8 * 1024;

    // The framed payload; an empty result when the payload is empty or over the cap.
    static QByteArray encode(const QByteArray &payload);

    // Adds received bytes; false once a frame has been refused (the connection is
    // then unusable and later chunks are ignored).
    bool append(const QByteArray &chunk);

    // The payloads completed so far, oldest first.
    QList<QByteArray> takeFrames();

    bool hasFailed() const { return m_failed; }

private:
    QByteArray m_buffer;
    QList<QByteArray> m_frames;
    bool m_failed = false;
};

} // namespace velbrook

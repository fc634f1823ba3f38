/*
 * Frames are a 4-byte big-endian length and that many payload bytes, the length from 1 to
 * maximumPayloadSize. append() buffers chunks and cuts out every complete frame. For example, "ok"
 * travels as 00 00 00 02 'o' 'k'.
 */
#include "platform/HandoffFrameReader.h"

#include <QtEndian>

namespace velbrook {

namespace {
constexpr qsizetype headerSize = 4;
}

QByteArray HandoffFrameReader::encode(const QByteArray &payload)
{
    // An empty result means refusal; writing applies the same bounds as reading.
    if (payload.isEmpty() || payload.size() > maximumPayloadSize) {
        return {};
    }
    QByteArray frame(headerSize, Qt::Uninitialized);
    qToBigEndian(static_cast<quint32>(payload.size()), frame.data());
    return frame + payload;
}

bool HandoffFrameReader::append(const QByteArray &chunk)
{
    if (m_failed) {
        return false;
    }
    m_buffer.append(chunk);
    while (m_buffer.size() >= headerSize) {
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
        // A bad length cannot be resynchronised from, so the reader stays failed and refuses every
        // later chunk.
        if (length == 0 || length > static_cast<quint32>(maximumPayloadSize)) {
            m_failed = true;
            m_buffer.clear();
            return false;
        }
        // An incomplete frame stays buffered until more bytes arrive.
        if (m_buffer.size() < headerSize + static_cast<qsizetype>(length)) {
            break;
        }
        m_frames.append(m_buffer.mid(headerSize, length));
        m_buffer.remove(0, headerSize + length);
    }
    return true;
}

QList<QByteArray> HandoffFrameReader::takeFrames()
{
    return std::exchange(m_frames, {});
}

} // namespace velbrook

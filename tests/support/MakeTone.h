#pragma once

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace velbrook::test {

// A short mono 16-bit PCM WAV tone, faded in and out so a player does not click. Header
// only: the development server plays these too and links no test library.
inline QByteArray makeTone(double frequency, double seconds, int sampleRate = 8000)
{
    const qint32 samples = qint32(seconds * sampleRate);
    const qint32 dataSize = samples * 2;
    QByteArray wav;
    const auto put32 = [&](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 4);
    };
    const auto put16 = [&](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 2);
    };
    wav.append("RIFF");
    put32(36 + dataSize);
    wav.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(sampleRate);
    put32(sampleRate * 2); // bytes per second
    put16(2);              // block align
    put16(16);             // bits per sample
    wav.append("data");
    put32(dataSize);
    for (qint32 i = 0; i < samples; ++i) {
        const double fade = std::min(1.0, std::min(i, samples - i) / (0.02 * sampleRate));
        put16(quint16(qint16(9000 * fade * std::sin(2 * M_PI * frequency * i / sampleRate))));
    }
    return wav;
}

} // namespace velbrook::test

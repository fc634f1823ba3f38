#include "support/EncodedTone.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <stdexcept>

namespace velbrook::test {

namespace {

// The elements after the raw tone that turn it into a file of the format.
QStringList encoderFor(const QString &format)
{
    const QString f = format.toLower();
    if (f == u"wav") {
        return {QStringLiteral("wavenc")};
    }
    if (f == u"aif" || f == u"aiff") {
        return {QStringLiteral("avmux_aiff")};
    }
    if (f == u"flac") {
        return {QStringLiteral("flacenc")};
    }
    if (f == u"mp3") {
        // Constant bit rate: without a seek table, a variable rate makes the length a guess.
        return {QStringLiteral("lamemp3enc"), QStringLiteral("target=bitrate"), QStringLiteral("cbr=true"),
                QStringLiteral("bitrate=64")};
    }
    if (f == u"m4a") {
        // The index at the end, as most recorders leave it: a player has to reach for it.
        return {QStringLiteral("avenc_aac"), QStringLiteral("!"), QStringLiteral("mp4mux")};
    }
    if (f == u"aac") {
        return {QStringLiteral("avenc_aac"), QStringLiteral("!"), QStringLiteral("aacparse"),
                QStringLiteral("!"), QStringLiteral("audio/mpeg,stream-format=adts")};
    }
    throw std::runtime_error("no encoder known for the format " + format.toStdString());
}

} // namespace

QByteArray encodedTone(const QString &format, double seconds)
{
    const QStringList encoder = encoderFor(format);
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (launcher.isEmpty()) {
        throw std::runtime_error("gst-launch-1.0 is not installed: run scripts/setup.sh --tests");
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tone.") + format);
    // Buffers of a tenth of a second: the tone's length is exact.
    constexpr int rate = 44100;
    QStringList pipeline{QStringLiteral("-q"),
                         QStringLiteral("audiotestsrc"),
                         QStringLiteral("wave=sine"),
                         QStringLiteral("freq=440"),
                         QStringLiteral("volume=0.3"),
                         QStringLiteral("samplesperbuffer=%1").arg(rate / 10),
                         QStringLiteral("num-buffers=%1").arg(qRound(seconds * 10)),
                         QStringLiteral("!"),
                         QStringLiteral("audio/x-raw,rate=%1,channels=1").arg(rate),
                         QStringLiteral("!"),
                         QStringLiteral("audioconvert"),
                         QStringLiteral("!")};
    pipeline << encoder << QStringLiteral("!") << QStringLiteral("filesink")
             << QStringLiteral("location=") + path;

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(launcher, pipeline);
    const bool finished = process.waitForFinished(60000);
    const QByteArray output = process.readAll();
    QFile file(path);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !file.open(QIODevice::ReadOnly) || file.size() == 0) {
        throw std::runtime_error("gst-launch-1.0 made no " + format.toStdString() + " tone (" +
                                 encoder.first().toStdString() + " missing?): " + output.toStdString());
    }
    return file.readAll();
}

} // namespace velbrook::test

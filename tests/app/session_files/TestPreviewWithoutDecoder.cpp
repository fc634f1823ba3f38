#include "ToneSession.h"
#include "app/session_files/audio/NativeAudioPreviewEngine.h"
#include "app/session_files/model/SessionAudioPreview.h"
#include "app/session_files/model/VelbrookClientSessionFiles.h"
#include "support/EncodedTone.h"

#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>

using namespace velbrook;
using namespace velbrook::test;

namespace {

// Everything logged while the tests run, as "category: text".
QStringList logged;
QtMessageHandler passOn = nullptr;

void record(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    logged.append(QString::fromLatin1(context.category) + QStringLiteral(": ") + text);
    passOn(type, context, text);
}

} // namespace

// A machine without an AAC decoder: every one GStreamer could pick is ranked out of its
// choice before it starts, in a plug-in registry of this test's own.
class TestPreviewWithoutDecoder : public QObject {
    Q_OBJECT

    QTemporaryDir m_registry;

private slots:
    void initTestCase()
    {
        qputenv("GST_REGISTRY", m_registry.filePath(QStringLiteral("registry.bin")).toLocal8Bit());
        // Added to the ranks every test sets (JACK's elements out of the choice), not in their place.
        QByteArrayList ranks{"avdec_aac:NONE", "avdec_aac_fixed:NONE", "avdec_aac_latm:NONE", "faad:NONE",
                             "fdkaacdec:NONE"};
        if (const QByteArray common = qgetenv("GST_PLUGIN_FEATURE_RANK"); !common.isEmpty()) {
            ranks.prepend(common);
        }
        qputenv("GST_PLUGIN_FEATURE_RANK", ranks.join(','));
        passOn = qInstallMessageHandler(record);
        if (!NativeAudioPreviewEngine::decodersInstalled()) {
            QSKIP("the media backend offers no decoders here (gstreamer1.0-plugins-base, -good)");
        }
        // The media stack's own start-up (its plug-ins loaded on first use) is paid here, not
        // in the timed failures below.
        ToneSession warmUp;
        NativeAudioPreviewEngine engine;
        engine.load(warmUp.link(warmUp.oneSecond));
        QTRY_VERIFY_WITH_TIMEOUT(readyToPlay(*engine.player()), 30000);
    }

    void cleanupTestCase() { qInstallMessageHandler(passOn); }

    void aFormatWithoutItsDecoderFailsAtOnceAndTheLogNamesWhatIsMissing_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("m4a") << QStringLiteral("m4a");
        QTest::newRow("aac") << QStringLiteral("aac");
    }

    void aFormatWithoutItsDecoderFailsAtOnceAndTheLogNamesWhatIsMissing()
    {
        QFETCH(QString, format);
        QByteArray tone;
        try {
            tone = encodedTone(format, 3);
        } catch (const std::exception &error) {
            QFAIL(error.what());
        }
        ToneSession session(format, tone);
        VelbrookClientSessionFiles files(*session.rig.client);
        SessionAudioPreview preview(std::make_unique<NativeAudioPreviewEngine>(), session.rig.clock);
        SessionFile take;
        take.id = session.take;
        take.format = format;
        logged.clear();

        QElapsedTimer clock;
        clock.start();
        const QCoro::Task<> toggled = preview.toggle(take, session.userId, 501, files);
        QTRY_VERIFY_WITH_TIMEOUT(preview.phase() == AudioPreviewPhase::failed, 10000);
        const qint64 failedAfter = clock.elapsed();

        QVERIFY2(failedAfter < 1000, qPrintable(QString::number(failedAfter) + QStringLiteral(" ms")));
        QCOMPARE(preview.errorMessage(),
                 QStringLiteral("This audio preview couldn’t play. Try again or open the full session."));
        const QString log = logged.join(u'\n');
        QVERIFY2(log.contains(QStringLiteral("audio-preview: The audio preview could not play: ")), qPrintable(log));
        // The backend names the media type it found no decoder for: MPEG-4 audio, AAC.
        QVERIFY2(log.contains(QStringLiteral("No decoder available for type 'audio/mpeg")) &&
                     log.contains(QStringLiteral("mpegversion=(int)4")),
                 qPrintable(log));
        for (const QString &line : logged.filter(QStringLiteral("audio-preview: "))) {
            QVERIFY2(!line.contains(QStringLiteral("http")), qPrintable(line));
        }
    }
};

QTEST_GUILESS_MAIN(TestPreviewWithoutDecoder)
#include "TestPreviewWithoutDecoder.moc"

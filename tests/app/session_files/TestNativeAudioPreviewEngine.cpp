#include "ToneSession.h"
#include "app/session_files/audio/NativeAudioPreviewEngine.h"
#include "app/session_files/audio/PlayerStateMapping.h"
#include "foundation/api/SessionFile.h"
#include "support/EncodedTone.h"
#include "support/RunSync.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMediaPlayer>
#include <QTest>

#include <glib-object.h>

#include <mutex>
#include <optional>

using namespace velbrook;
using namespace velbrook::doubles;
using namespace velbrook::test;

Q_DECLARE_METATYPE(QMediaPlayer::PlaybackState)
Q_DECLARE_METATYPE(QMediaPlayer::MediaStatus)
Q_DECLARE_METATYPE(std::optional<AudioPreviewEvent>)

namespace velbrook {
// Compared in the tables below; the payload that belongs to the kind only.
bool operator==(const AudioPreviewEvent &a, const AudioPreviewEvent &b)
{
    return a.kind == b.kind && (a.kind != AudioPreviewEvent::Kind::phase || a.newPhase == b.newPhase);
}
} // namespace velbrook

namespace {

using Kind = AudioPreviewEvent::Kind;

constexpr auto noDecodersReason =
    "the media backend offers no decoders here (gstreamer1.0-plugins-base, -good)";

// Absence shows only by waiting: long enough for several progress ticks and the player's
// own state changes to arrive.
constexpr int quietMs = 1200;

// The read-ahead bound of every link reader GStreamer builds while it is installed, as the
// reader joins its pipeline.
class ReaderBounds {
public:
    ReaderBounds()
    {
        m_signal = g_signal_lookup("element-added", g_type_from_name("GstBin"));
        m_hook = g_signal_add_emission_hook(m_signal, 0, &ReaderBounds::added, this, nullptr);
    }
    ~ReaderBounds() { g_signal_remove_emission_hook(m_signal, m_hook); }
    Q_DISABLE_COPY_MOVE(ReaderBounds)

    QList<qint64> nanoseconds() const
    {
        const std::lock_guard lock(m_mutex);
        return m_bounds;
    }

private:
    static gboolean added(GSignalInvocationHint *, guint count, const GValue *values, gpointer self)
    {
        GObject *element = static_cast<GObject *>(g_value_get_object(&values[count - 1]));
        if (g_str_equal(G_OBJECT_TYPE_NAME(element), "GstURIDecodeBin")) {
            gint64 bound = 0;
            g_object_get(element, "buffer-duration", &bound, nullptr);
            auto *bounds = static_cast<ReaderBounds *>(self);
            const std::lock_guard lock(bounds->m_mutex);
            bounds->m_bounds.append(bound);
        }
        return TRUE;
    }

    guint m_signal = 0;
    gulong m_hook = 0;
    mutable std::mutex m_mutex;
    QList<qint64> m_bounds;
};

#define SKIP_WITHOUT_DECODERS()                                                                              \
    if (!NativeAudioPreviewEngine::decodersInstalled()) {                                                    \
        QSKIP(noDecodersReason);                                                                             \
    }

// Everything an engine reports, with when it came.
struct Listener {
    struct Heard {
        AudioPreviewEvent event;
        qint64 atMs;
    };
    QList<Heard> heard;
    QElapsedTimer clock;

    explicit Listener(AudioPreviewPlaying &engine)
    {
        clock.start();
        engine.setOnEvent([this](const AudioPreviewEvent &event) { heard.append({event, clock.elapsed()}); });
    }

    int count(Kind kind) const
    {
        return int(std::count_if(heard.begin(), heard.end(),
                                 [kind](const Heard &h) { return h.event.kind == kind; }));
    }
    int indexOf(AudioPreviewPhase phase) const
    {
        for (int i = 0; i < heard.size(); ++i) {
            if (heard[i].event.kind == Kind::phase && heard[i].event.newPhase == phase) {
                return i;
            }
        }
        return -1;
    }
    std::optional<Heard> first(Kind kind) const
    {
        for (const Heard &h : heard) {
            if (h.event.kind == kind) {
                return h;
            }
        }
        return std::nullopt;
    }
    // When the sound at `from` seconds was heard, worked back from the first tick that
    // shows the position moving on from it (ticks come while the player still loads, at
    // the position it will start from). Lets a test time the playing, not the start-up.
    std::optional<qint64> soundAtMs(double from) const
    {
        for (const Heard &tick : progress()) {
            if (tick.event.elapsed > from + 0.2) {
                return tick.atMs - qRound64((tick.event.elapsed - from) * 1000);
            }
        }
        return std::nullopt;
    }
    QList<Heard> progress() const
    {
        QList<Heard> ticks;
        for (const Heard &h : heard) {
            if (h.event.kind == Kind::progress) {
                ticks.append(h);
            }
        }
        return ticks;
    }
};

} // namespace

class TestNativeAudioPreviewEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As on a Qt whose default is another backend, or for a user who names one: every
        // test here then shows that the engine plays on its own choice all the same.
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    }

    void playsOnItsOwnBackendWhateverTheEnvironmentNames()
    {
        SKIP_WITHOUT_DECODERS();
        ToneSession fixture;
        NativeAudioPreviewEngine engine;

        engine.load(fixture.link(fixture.oneSecond));
        QTRY_VERIFY_WITH_TIMEOUT(readyToPlay(*engine.player()), 10000);
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray loaded = maps.readAll();
        QVERIFY(loaded.contains("libgstreamermediaplugin"));
        QVERIFY(!loaded.contains("libffmpegmediaplugin"));
    }

    void playerStatesMapOntoThePreviewsEvents_data()
    {
        QTest::addColumn<QMediaPlayer::PlaybackState>("state");
        QTest::addColumn<QMediaPlayer::MediaStatus>("status");
        QTest::addColumn<bool>("error");
        QTest::addColumn<std::optional<AudioPreviewEvent>>("expected");
        const auto playing = std::optional(AudioPreviewEvent::phase(AudioPreviewPhase::playing));
        const auto loading = std::optional(AudioPreviewEvent::phase(AudioPreviewPhase::loading));
        const auto paused = std::optional(AudioPreviewEvent::phase(AudioPreviewPhase::paused));
        const auto failed = std::optional(AudioPreviewEvent::failed());
        const auto ended = std::optional(AudioPreviewEvent::ended());
        using P = QMediaPlayer;
        QTest::newRow("playing, loaded") << P::PlayingState << P::LoadedMedia << false << playing;
        QTest::newRow("playing, buffered") << P::PlayingState << P::BufferedMedia << false << playing;
        QTest::newRow("playing, loading") << P::PlayingState << P::LoadingMedia << false << loading;
        QTest::newRow("playing, buffering") << P::PlayingState << P::BufferingMedia << false << loading;
        QTest::newRow("playing, stalled") << P::PlayingState << P::StalledMedia << false << loading;
        QTest::newRow("paused, buffered") << P::PausedState << P::BufferedMedia << false << paused;
        QTest::newRow("paused, stalled") << P::PausedState << P::StalledMedia << false << paused;
        QTest::newRow("stopped, loading") << P::StoppedState << P::LoadingMedia << false << paused;
        QTest::newRow("stopped, loaded") << P::StoppedState << P::LoadedMedia << false << paused;
        QTest::newRow("stopped, invalid") << P::StoppedState << P::InvalidMedia << false << failed;
        QTest::newRow("playing, invalid") << P::PlayingState << P::InvalidMedia << false << failed;
        QTest::newRow("playing after an error") << P::PlayingState << P::BufferedMedia << true << failed;
        QTest::newRow("an error at the end") << P::StoppedState << P::EndOfMedia << true << failed;
        QTest::newRow("stopped at the end") << P::StoppedState << P::EndOfMedia << false << ended;
        QTest::newRow("playing at the end") << P::PlayingState << P::EndOfMedia << false << ended;
        QTest::newRow("no item") << P::StoppedState << P::NoMedia << false
                                 << std::optional<AudioPreviewEvent>();
    }

    void playerStatesMapOntoThePreviewsEvents()
    {
        QFETCH(QMediaPlayer::PlaybackState, state);
        QFETCH(QMediaPlayer::MediaStatus, status);
        QFETCH(bool, error);
        QFETCH(std::optional<AudioPreviewEvent>, expected);
        QCOMPARE(previewEventFor(state, status, error), expected);
    }

    void withoutDecodersNoPlayerIsBuiltAndEveryLoadFails_data()
    {
        QTest::addColumn<bool>("stopAfterLoad");
        QTest::newRow("load") << false;
        QTest::newRow("load, then stop") << true;
    }

    void withoutDecodersNoPlayerIsBuiltAndEveryLoadFails()
    {
        QFETCH(bool, stopAfterLoad);
        int asked = 0;
        NativeAudioPreviewEngine engine([&asked] {
            ++asked;
            return false;
        });
        Listener listener(engine);
        const QUrl url(QStringLiteral("https://cdn.example.com/a.wav"));

        engine.load(url);
        // The listener is still inside its request for this item: the answer comes later.
        QCOMPARE(listener.heard.size(), 0);
        if (stopAfterLoad) {
            engine.stop();
            QTest::qWait(quietMs / 4);
            QCOMPARE(listener.heard.size(), 0);
        } else {
            QTRY_COMPARE(listener.count(Kind::failed), 1);
            engine.seek(3);
            engine.resume();
            engine.pause();
            engine.load(url);
            QTRY_COMPARE(listener.count(Kind::failed), 2);
            QCOMPARE(listener.heard.size(), 2);
        }
        QCOMPARE(engine.player(), nullptr);
        QCOMPARE(asked, 1);
    }

    void aToneGoesLoadingPlayingTicksAndEndsAtItsLength()
    {
        SKIP_WITHOUT_DECODERS();
        ToneSession fixture;
        NativeAudioPreviewEngine engine;
        Listener listener(engine);

        // As the preview does it: load, then play at once.
        const QUrl url = fixture.link(fixture.threeSeconds);
        const qint64 started = listener.clock.elapsed();
        engine.load(url);
        engine.resume();

        QTRY_VERIFY_WITH_TIMEOUT(listener.count(Kind::ended) > 0 || listener.count(Kind::failed) > 0, 15000);
        QCOMPARE(listener.count(Kind::failed), 0);
        const int loading = listener.indexOf(AudioPreviewPhase::loading);
        const int playing = listener.indexOf(AudioPreviewPhase::playing);
        QVERIFY2(loading >= 0 && playing > loading, "loading, then playing");

        const QList<Listener::Heard> ticks = listener.progress();
        QVERIFY2(ticks.size() >= 6, qPrintable(QString::number(ticks.size()) + QStringLiteral(" ticks")));
        for (qsizetype i = 1; i < ticks.size(); ++i) {
            QVERIFY(ticks[i].event.elapsed >= ticks[i - 1].event.elapsed);
        }
        QVERIFY(qAbs(ticks.last().event.duration - 3.0) < 0.1);
        QVERIFY(ticks.last().event.elapsed > 2.4);

        // Played in real time: the end comes the tone's length after the sound began,
        // however long a busy machine took to start it.
        const std::optional<qint64> soundBegan = listener.soundAtMs(0);
        QVERIFY(soundBegan);
        const qint64 endedAfter = listener.first(Kind::ended)->atMs - *soundBegan;
        QVERIFY2(endedAfter > 2700 && endedAfter < 6000,
                 qPrintable(QString::number(endedAfter) + QStringLiteral(" ms after the sound began, ") +
                            QString::number(*soundBegan - started) + QStringLiteral(" ms after the load")));
    }

    void everyPreviewableFormatPlaysToItsEnd_data()
    {
        QTest::addColumn<QString>("format");
        for (const char *format : {"wav", "aif", "aiff", "flac", "mp3", "m4a", "aac"}) {
            QTest::newRow(format) << QString::fromLatin1(format);
        }
    }

    void everyPreviewableFormatPlaysToItsEnd()
    {
        QFETCH(QString, format);
        SKIP_WITHOUT_DECODERS();
        SessionFile file;
        file.format = format;
        QVERIFY2(file.isPreviewable(), "the row's preview button shows for this format");
        constexpr double length = 1.5;
        QByteArray tone;
        try {
            tone = encodedTone(format, length);
        } catch (const std::exception &error) {
            QFAIL(error.what());
        }
        ToneSession fixture(format, tone);
        NativeAudioPreviewEngine engine;
        Listener listener(engine);

        engine.load(fixture.link(fixture.take));
        engine.resume();

        QTRY_VERIFY_WITH_TIMEOUT(listener.count(Kind::ended) > 0 || listener.count(Kind::failed) > 0, 15000);
        QCOMPARE(listener.count(Kind::failed), 0);
        const int playing = listener.indexOf(AudioPreviewPhase::playing);
        QVERIFY2(playing >= 0, "playing before the end");
        const QList<Listener::Heard> ticks = listener.progress();
        QVERIFY(!ticks.isEmpty());
        // Encoders pad a few milliseconds; a length far off would show a file misread.
        const double duration = ticks.last().event.duration;
        QVERIFY2(qAbs(duration - length) < 0.15,
                 qPrintable(QString::number(duration) + QStringLiteral(" s")));
        QVERIFY2(ticks.last().event.elapsed > length / 2,
                 qPrintable(QString::number(ticks.last().event.elapsed) + QStringLiteral(" s heard")));
    }

    // The player reads a link no more than 5 s ahead of what plays.
    void aLinkIsReadFiveSecondsAhead()
    {
        SKIP_WITHOUT_DECODERS();
        ToneSession fixture;
        NativeAudioPreviewEngine engine;
        Listener listener(engine);
        // The first load builds the player, and with it loads GStreamer.
        engine.load(fixture.link(fixture.threeSeconds));
        const ReaderBounds readers;

        engine.load(fixture.link(fixture.threeSeconds));
        engine.resume();

        QTRY_VERIFY_WITH_TIMEOUT(listener.count(Kind::ended) > 0 || listener.count(Kind::failed) > 0, 15000);
        QCOMPARE(listener.count(Kind::failed), 0);
        QCOMPARE(readers.nanoseconds(), QList<qint64>{5'000'000'000});
    }

    void aSeekRightAfterLoadIsHonoured()
    {
        SKIP_WITHOUT_DECODERS();
        ToneSession fixture;
        NativeAudioPreviewEngine engine;
        Listener listener(engine);

        engine.load(fixture.link(fixture.threeSeconds));
        engine.seek(2);
        engine.resume();

        QTRY_VERIFY_WITH_TIMEOUT(listener.count(Kind::ended) > 0 || listener.count(Kind::failed) > 0, 15000);
        QCOMPARE(listener.count(Kind::failed), 0);
        // The last second only, never the start: timed from when the sound at 2 s was
        // heard, so that a slow start on a busy machine is not counted.
        const std::optional<qint64> soundBegan = listener.soundAtMs(2);
        QVERIFY(soundBegan);
        const qint64 endedAfter = listener.first(Kind::ended)->atMs - *soundBegan;
        QVERIFY2(endedAfter < 2500, qPrintable(QString::number(endedAfter) + QStringLiteral(" ms")));
        for (const Listener::Heard &tick : listener.progress()) {
            QVERIFY2(tick.event.elapsed >= 1.95, qPrintable(QString::number(tick.event.elapsed)));
        }
    }

    void noEventOfAnOldItemArrivesAfterAStopOrAReload_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("reload");
        QTest::newRow("stop while playing") << false << false;
        QTest::newRow("reload while playing") << false << true;
        // The player has announced its failure; the report of it is still on its way. (A
        // reload from inside the player's signal is left out: the player then goes on to
        // mark the new item invalid itself.)
        QTest::newRow("stop with a failure on its way") << true << false;
    }

    void noEventOfAnOldItemArrivesAfterAStopOrAReload()
    {
        QFETCH(bool, refused);
        QFETCH(bool, reload);
        SKIP_WITHOUT_DECODERS();
        ToneSession fixture;
        NativeAudioPreviewEngine engine;
        Listener listener(engine);
        const QUrl old =
            refused ? fixture.expiredLink(fixture.threeSeconds) : fixture.link(fixture.threeSeconds);
        const QUrl next = fixture.link(fixture.oneSecond);
        qsizetype before = -1;
        const auto replace = [&] {
            before = listener.heard.size();
            if (reload) {
                // Loaded, not resumed: anything but "paused" from here on is the old item's.
                engine.load(next);
            } else {
                engine.stop();
            }
        };

        engine.load(old);
        engine.resume();
        QObject hook;
        if (refused) {
            connect(engine.player(), &QMediaPlayer::errorOccurred, &hook, replace);
            QTRY_VERIFY_WITH_TIMEOUT(before >= 0, 10000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(listener.count(Kind::progress) > 0, 10000);
            replace();
        }
        QTest::qWait(quietMs);

        for (qsizetype i = before; i < listener.heard.size(); ++i) {
            const AudioPreviewEvent &event = listener.heard[i].event;
            QVERIFY2(reload && event.kind == Kind::phase && event.newPhase == AudioPreviewPhase::paused,
                     qPrintable(QStringLiteral("event %1 of kind %2").arg(i).arg(int(event.kind))));
        }
        QCOMPARE(listener.count(Kind::failed), 0);
        if (reload) {
            QCOMPARE(engine.player()->source(), next);
        }
    }

    void aRefusedLinkFailsOnceAndTheNextItemPlays()
    {
        SKIP_WITHOUT_DECODERS();
        ToneSession fixture;
        NativeAudioPreviewEngine engine;
        Listener listener(engine);

        engine.load(fixture.expiredLink(fixture.threeSeconds));
        engine.resume();
        QTRY_COMPARE_WITH_TIMEOUT(listener.count(Kind::failed), 1, 10000);
        // Pressing play again clears the player's error, and it may then claim to play.
        engine.resume();
        QTest::qWait(quietMs);
        QCOMPARE(listener.count(Kind::failed), 1);
        QCOMPARE(listener.indexOf(AudioPreviewPhase::playing), -1);
        QCOMPARE(listener.count(Kind::ended), 0);

        // The next item starts clean: loaded and left a moment before playing, it is not
        // taken for the refused one.
        const qsizetype before = listener.heard.size();
        engine.load(fixture.link(fixture.oneSecond));
        QTRY_VERIFY_WITH_TIMEOUT(readyToPlay(*engine.player()), 10000);
        QTest::qWait(quietMs / 4);
        engine.resume();
        QTRY_VERIFY_WITH_TIMEOUT(listener.count(Kind::ended) > 0, 10000);
        QCOMPARE(listener.count(Kind::failed), 1);
        QVERIFY(listener.indexOf(AudioPreviewPhase::playing) > before);
    }
};

QTEST_GUILESS_MAIN(TestNativeAudioPreviewEngine)
#include "TestNativeAudioPreviewEngine.moc"

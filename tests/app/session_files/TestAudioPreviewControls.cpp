/*
 * Tests for the audio preview controls: the play button, the detail panel with its position slider
 * and times, and the time formatting they share. Each test builds a Rig in which one
 * SessionAudioPreview sits over a RecordingPreviewEngine and a GatedSessionFiles service. The
 * engine records every call as text such as "stop" or "seek 17" and lets the test send player
 * events. The service holds each link request until the test answers it. Rig::reach steps file "a"
 * through clicks, link answers and engine events to a given stage, and the tests then read the
 * widgets' child labels, spinners and sliders by object name, or compare the recorded seek calls.
 */
#include "GatedSessionFiles.h"
#include "RecordingPreviewEngine.h"
#include "app/session_files/model/SessionAudioPreview.h"
#include "app/session_files/views/AudioPreviewButton.h"
#include "app/session_files/views/AudioPreviewDetail.h"
#include "app/session_files/views/PreviewPositionSlider.h"
#include "app/session_files/views/PreviewTime.h"
#include "foundation/base/JSONCoding.h"
#include "support/ManualClock.h"
#include "support/UnevenDigitsFont.h"
#include "ui_kit/ActivitySpinner.h"
#include "ui_kit/KitLook.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SurfaceCard.h"
#include "ui_kit/SymbolLabel.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <memory>

using namespace velbrook;
using namespace velbrook::test;

namespace {

// Passed with every toggle; only the preview sees it.
const QString account = QStringLiteral("account-1");
// The name file "a" is shown under, so its tooltip and accessible names end in "Intro".
const QString intro = QStringLiteral("Intro");
// Used only as input rows for the time formatter, which must turn it into "0:00".
constexpr double infinity = std::numeric_limits<double>::infinity();

// Where the preview of file "a" stands, as the user meets it.
enum class Stage { idle, fetching, waiting, playing, paused, failed };

// The screen's preview over a recording engine and held link requests, with a button and
// a detail for file "a" (named Intro) and a button for file "b".
struct Rig {
    // The members are built in declaration order, so the clock and service exist before the
    // preview, and the preview exists before the buttons and detail that take a reference to it.
    ManualClock clock;
    GatedSessionFiles service;
    // The raw pointer stays usable because ownership passes to the preview on the next line; the
    // rig keeps it to send events and read recorded calls.
    RecordingPreviewEngine *engine = new RecordingPreviewEngine;
    SessionAudioPreview preview{std::unique_ptr<AudioPreviewPlaying>(engine), clock};
    AudioPreviewButton a{preview, QStringLiteral("a"), intro, toggleOf(QStringLiteral("a"))};
    AudioPreviewButton b{preview, QStringLiteral("b"), QStringLiteral("Outro"),
                         toggleOf(QStringLiteral("b"))};
    AudioPreviewDetail detail{preview, intro};

    // Each click of a button runs this closure, which calls toggle on the preview for its own file
    // ID; it captures this, so it only works while the Rig lives.
    AudioPreviewButton::Toggle toggleOf(const QString &fileID)
    {
        return [this, fileID] {
            return preview.toggle(fileID, account, 501, service);
        };
    }

    // Answers the newest held link request, which must exist, echoing its booking and file IDs
    // with a URL ending in the file ID and an expiry 600 seconds after the manual clock's time.
    void answerLink()
    {
        const auto &call = service.links.last();
        call->answer({call->bookingID, call->fileID,
                      QStringLiteral("https://cdn.example.com/") + call->fileID,
                      JSONValue::timestamp(clock.now().addSecs(600))});
    }

    // Drives file "a" to `stage` through the preview's own operations and events.
    void reach(Stage stage)
    {
        if (stage == Stage::idle) {
            return;
        }
        // One click asks the service for a link and leaves the preview fetching until the request
        // is answered.
        QTest::mouseClick(&a, Qt::LeftButton);
        if (stage == Stage::fetching) {
            return;
        }
        // With the link answered, progress of 12 of 120 seconds fills the timeline, which is why
        // later checks expect "0:12" and "2:00".
        answerLink();
        engine->send(AudioPreviewEvent::progress(12, 120));
        switch (stage) {
        case Stage::waiting:
            engine->send(AudioPreviewEvent::phase(AudioPreviewPhase::loading));
            break;
        case Stage::playing:
            engine->send(AudioPreviewEvent::phase(AudioPreviewPhase::playing));
            break;
        case Stage::paused:
            engine->send(AudioPreviewEvent::phase(AudioPreviewPhase::paused));
            break;
        case Stage::failed:
            engine->send(AudioPreviewEvent::failed());
            break;
        default:
            break;
        }
        // Drops the calls recorded while reaching the stage, so each test sees only the calls its
        // own steps cause.
        engine->take();
    }

    // Looks up by object name and returns null if no such child exists.
    QSlider *slider() const { return detail.findChild<QSlider *>(QStringLiteral("audioPreviewPosition")); }
    QLabel *label(const char *name) const { return detail.findChild<QLabel *>(QLatin1String(name)); }
    // Uses isHidden rather than isVisible, because the detail is never shown in most tests and
    // isVisible would then be false for every child.
    bool shows(const char *name) const
    {
        return !detail.findChild<QWidget *>(QLatin1String(name))->isHidden();
    }
};

// What a button shows: its word, whether the spinner is up, and its symbol's name, left empty when
// the symbol is hidden.
struct Face {
    QString word;
    bool spinner;
    QString symbol;
};

Face faceOf(const AudioPreviewButton &button)
{
    const auto *spinner = button.findChild<ActivitySpinner *>(QStringLiteral("audioPreviewSpinner"));
    const auto *symbol = button.findChild<SymbolLabel *>(QStringLiteral("audioPreviewSymbol"));
    const auto *word = button.findChild<QLabel *>(QStringLiteral("audioPreviewWord"));
    return {word->text(), !spinner->isHidden(), symbol->isHidden() ? QString() : symbol->name()};
}

// Fills a style option from the slider's own orientation, range and position, so the style returns
// the rectangle where it actually draws the handle and presses land on it.
QPoint handleCentre(QSlider &slider)
{
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.subControls = QStyle::SC_SliderHandle;
    return slider.style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider)
        .center();
}

// Keeps calls containing "seek ", dropping "stop" and others.
QStringList seeks(const QStringList &calls)
{
    return calls.filter(QStringLiteral("seek "));
}

// The seconds a "seek N" call asked for.
double soughtSeconds(const QString &call)
{
    // Skips the five characters of "seek ", so "seek 17" gives 17.0.
    return call.mid(5).toDouble();
}

// File "a" playing one second into sixteen minutes, its timeline shown at its full width.
void showSixteenMinutes(Rig &rig)
{
    rig.reach(Stage::playing);
    // A duration of 960 seconds makes the range 960000 milliseconds, so each pixel of the track
    // covers many milliseconds and a point along it maps to a distinct time.
    rig.engine->send(AudioPreviewEvent::progress(1, 960));
    // At the timeline's maximum width the slider is as wide as it can get, which the pixel
    // arithmetic in the seeking tests relies on.
    rig.detail.resize(AudioPreviewDetail::timelineMaximumWidth, rig.detail.sizeHint().height());
    rig.detail.show();
    // Aborts the run instead of using QVERIFY, which would only return from this helper and let
    // the calling test go on.
    if (!QTest::qWaitForWindowExposed(&rig.detail)) {
        qFatal("the detail did not show");
    }
    rig.engine->take();
}

// The point `fraction` of the way along the slider, at its middle height.
QPoint along(const QSlider &slider, double fraction)
{
    // Rounds to a whole pixel; a 400-pixel slider at 0.93 gives x = 372.
    return {int(std::lround(slider.width() * fraction)), slider.height() / 2};
}

} // namespace

// Lets QTest table columns hold Stage values.
Q_DECLARE_METATYPE(Stage)

class TestAudioPreviewControls : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls this before the application object exists, while initTestCase runs after
    // it.
    static void initMain() { prepareScreenshotLook(); }

private slots:
    void initTestCase() { applyScreenshotFont(); }

    // Cases show seconds cut rather than rounded, minutes never rolled into hours, and non-finite
    // or negative input falling back to "0:00"; 75.9 seconds becomes 75, which is 1:15.
    void timeLabels_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << QStringLiteral("0:00");
        QTest::newRow("75.9, cut to whole seconds") << 75.9 << QStringLiteral("1:15");
        QTest::newRow("59.999") << 59.999 << QStringLiteral("0:59");
        QTest::newRow("an hour in minutes") << 3600.0 << QStringLiteral("60:00");
        QTest::newRow("past a day") << 90000.0 << QStringLiteral("1440:00");
        QTest::newRow("infinity") << infinity << QStringLiteral("0:00");
        QTest::newRow("minus infinity") << -infinity << QStringLiteral("0:00");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("0:00");
        QTest::newRow("-3") << -3.0 << QStringLiteral("0:00");
    }

    void timeLabels()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatPreviewTime(seconds), text);
    }

    // The times keep their width as they count, also on a desktop font whose digits differ.
    void timesKeepTheirWidthAsTheyCount()
    {
        // The desktop font is saved first, and the scope guard puts it back even when a check
        // below fails and returns early.
        const QFont desktop = QApplication::font();
        QApplication::setFont(unevenDigitsFont(13));
        auto restore = qScopeGuard([&desktop] { QApplication::setFont(desktop); });
        Rig rig;
        showSixteenMinutes(rig);

        // Both labels must be on screen and their font must give all digits one advance, so "0:01"
        // and "9:59" take the same width.
        for (const char *name : {"audioPreviewElapsed", "audioPreviewDuration"}) {
            const auto *time = rig.detail.findChild<QLabel *>(QLatin1String(name));
            QVERIFY2(time->isVisible(), name);
            QVERIFY2(digitsShareOneWidth(time->font()), name);
        }
    }

    // The word and symbol each stage shows; fetching and waiting both offer Cancel with the
    // spinner instead of a symbol.
    void buttonFacesFollowThePreviewOfTheirOwnFile_data()
    {
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("spinner");
        QTest::addColumn<QString>("symbol");
        const QString play = QStringLiteral("play.fill");
        QTest::newRow("idle") << Stage::idle << QStringLiteral("Play") << false << play;
        QTest::newRow("link on its way") << Stage::fetching << QStringLiteral("Cancel") << true << QString();
        QTest::newRow("player waiting for data")
            << Stage::waiting << QStringLiteral("Cancel") << true << QString();
        QTest::newRow("playing") << Stage::playing << QStringLiteral("Pause") << false
                                 << QStringLiteral("pause.fill");
        QTest::newRow("paused") << Stage::paused << QStringLiteral("Play") << false << play;
        QTest::newRow("failed") << Stage::failed << QStringLiteral("Play") << false << play;
    }

    void buttonFacesFollowThePreviewOfTheirOwnFile()
    {
        QFETCH(Stage, stage);
        QFETCH(QString, word);
        QFETCH(bool, spinner);
        QFETCH(QString, symbol);
        Rig rig;
        rig.reach(stage);

        const Face own = faceOf(rig.a);
        QCOMPARE(own.word, word);
        QCOMPARE(own.spinner, spinner);
        QCOMPARE(own.symbol, symbol);
        // Tooltip and accessible name are the word followed by the file's name.
        QCOMPARE(rig.a.toolTip(), word + QStringLiteral(" Intro"));
        QCOMPARE(rig.a.accessibleName(), word + QStringLiteral(" Intro"));
        // Any other file offers Play, whatever this one does.
        const Face other = faceOf(rig.b);
        QCOMPARE(other.word, QStringLiteral("Play"));
        QVERIFY(!other.spinner);
        QCOMPARE(other.symbol, QStringLiteral("play.fill"));
        QCOMPARE(rig.b.toolTip(), QStringLiteral("Play Outro"));
        // The button stays enabled in every stage, including while fetching, so Cancel can be
        // clicked.
        QVERIFY(rig.a.isEnabled());
        QVERIFY(rig.a.sizeHint().width() >= AudioPreviewButton::minimumWidth);
        QVERIFY(rig.a.sizeHint().height() >= AudioPreviewButton::minimumHeight);
    }

    void clicksToggleAndAnotherFileTakesOver()
    {
        Rig rig;
        QTest::mouseClick(&rig.a, Qt::LeftButton);
        // The first click makes exactly one link request.
        QCOMPARE(rig.service.links.size(), 1);
        QCOMPARE(faceOf(rig.a).word, QStringLiteral("Cancel"));
        // Cancel while the link is on its way; the button stayed clickable for it.
        QTest::mouseClick(&rig.a, Qt::LeftButton);
        // Cancelling before the link arrives leaves the preview paused, and the button offers Play
        // again.
        QCOMPARE(rig.preview.phase(), AudioPreviewPhase::paused);
        QCOMPARE(faceOf(rig.a).word, QStringLiteral("Play"));

        QTest::mouseClick(&rig.a, Qt::LeftButton);
        rig.answerLink();
        rig.engine->send(AudioPreviewEvent::phase(AudioPreviewPhase::playing));
        QCOMPARE(faceOf(rig.a).word, QStringLiteral("Pause"));
        // Clears what the start of playback recorded, so the next take holds only what the click
        // on "b" causes.
        rig.engine->take();

        // While "a" plays, a click on "b" sends one stop, asks for b's link, returns "a" to Play
        // and turns "b" to Cancel.
        QTest::mouseClick(&rig.b, Qt::LeftButton);
        QCOMPARE(rig.engine->take(), QStringList{QStringLiteral("stop")});
        QCOMPARE(rig.service.links.last()->fileID, QStringLiteral("b"));
        QCOMPARE(faceOf(rig.a).word, QStringLiteral("Play"));
        QCOMPARE(faceOf(rig.b).word, QStringLiteral("Cancel"));
        QCOMPARE(rig.b.accessibleName(), QStringLiteral("Cancel Outro"));
    }

    // Fetching shows only the loading line; waiting shows the timeline as well, because progress
    // had already arrived; only the failed stage shows the error.
    void detailShowsTheLinesItsStateCallsFor_data()
    {
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<bool>("timeline");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("error");
        QTest::newRow("link on its way") << Stage::fetching << false << true << false;
        QTest::newRow("waiting mid-way") << Stage::waiting << true << true << false;
        QTest::newRow("playing") << Stage::playing << true << false << false;
        QTest::newRow("paused") << Stage::paused << true << false << false;
        QTest::newRow("failed") << Stage::failed << true << false << true;
    }

    void detailShowsTheLinesItsStateCallsFor()
    {
        QFETCH(Stage, stage);
        QFETCH(bool, timeline);
        QFETCH(bool, loading);
        QFETCH(bool, error);
        Rig rig;
        rig.reach(stage);

        QCOMPARE(rig.shows("audioPreviewTimeline"), timeline);
        QCOMPARE(rig.shows("audioPreviewLoading"), loading);
        QCOMPARE(rig.shows("audioPreviewError"), error);
        // The loading label keeps its text whether or not it is shown.
        QCOMPARE(rig.label("audioPreviewLoading")->text(), QStringLiteral("Loading audio…"));
        if (timeline) {
            QCOMPARE(rig.label("audioPreviewElapsed")->text(), QStringLiteral("0:12"));
            QCOMPARE(rig.label("audioPreviewDuration")->text(), QStringLiteral("2:00"));
            // The slider counts milliseconds: 120 seconds give a maximum of 120000 and 12 seconds
            // a value of 12000.
            QCOMPARE(rig.slider()->maximum(), 120000);
            QCOMPARE(rig.slider()->value(), 12000);
        }
        if (error) {
            QLabel *message = rig.label("audioPreviewError");
            QCOMPARE(message->text(),
                     QStringLiteral("This audio preview couldn’t play. Try again or open the full session."));
            QCOMPARE(message->textFormat(), Qt::PlainText);
            QVERIFY(message->wordWrap());
            QCOMPARE(message->palette().color(QPalette::WindowText),
                     Palette::color(PaletteColor::warning, message->palette()));
        }
        QCOMPARE(rig.slider()->accessibleName(), QStringLiteral("Playback position for Intro"));
        // 420 is the widest the timeline may grow.
        QCOMPARE(rig.detail.findChild<QWidget *>(QStringLiteral("audioPreviewTimeline"))->maximumWidth(),
                 420);
    }

    void sliderFollowsThePreviewWithoutSeeking()
    {
        Rig rig;
        rig.reach(Stage::playing);
        // 30.5 seconds put the slider at 30500 while the label, cut to whole seconds, reads
        // "0:30".
        rig.engine->send(AudioPreviewEvent::progress(30.5, 120));
        QCOMPARE(rig.slider()->value(), 30500);
        QCOMPARE(rig.label("audioPreviewElapsed")->text(), QStringLiteral("0:30"));
        // Past the end the handle rests at the end.
        rig.engine->send(AudioPreviewEvent::progress(125, 120));
        QCOMPARE(rig.slider()->value(), rig.slider()->maximum());
        rig.engine->send(AudioPreviewEvent::ended());
        // Moving the slider from player events, including the end, never sends a seek back.
        QCOMPARE(seeks(rig.engine->take()), QStringList());
    }

    void aTickDuringADragNeitherMovesTheHandleNorSeeks()
    {
        Rig rig;
        rig.reach(Stage::playing);
        QSlider &slider = *rig.slider();
        // The detail is shown at full width so the handle has a real place on screen to press.
        rig.detail.resize(AudioPreviewDetail::timelineMaximumWidth, rig.detail.sizeHint().height());
        rig.detail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.detail));

        const QPoint grip = handleCentre(slider);
        QTest::mousePress(&slider, Qt::LeftButton, {}, grip);
        QVERIFY(slider.isSliderDown());
        QTest::mouseMove(&slider, grip + QPoint(slider.width() / 3, 0));
        const int dragged = slider.sliderPosition();
        // A third of the track from 12 seconds of 120 is near 52 seconds, well above 40000.
        QVERIFY(dragged > 40000);
        // The drag seeks to where the handle is.
        QCOMPARE(seeks(rig.engine->take()).last(),
                 QStringLiteral("seek ") + QString::number(dragged / 1000.0));

        // A tick at 13 seconds while the handle is held must leave both the position and the value
        // alone.
        rig.engine->send(AudioPreviewEvent::progress(13, 120));
        QCOMPARE(slider.sliderPosition(), dragged);
        QCOMPARE(slider.value(), dragged);
        QCOMPARE(seeks(rig.engine->take()), QStringList());

        QTest::mouseRelease(&slider, Qt::LeftButton, {}, grip + QPoint(slider.width() / 3, 0));
        // After release, the player reporting a quarter second past the drag point moves the
        // handle to dragged + 250, and the release itself sends no further seek.
        rig.engine->send(AudioPreviewEvent::progress(dragged / 1000.0 + 0.25, 120));
        QCOMPARE(slider.value(), dragged + 250);
        QCOMPARE(seeks(rig.engine->take()), QStringList());
    }

    void keysSeekTheirStep()
    {
        Rig rig;
        rig.reach(Stage::playing);
        rig.slider()->setFocus();
        // From 12 seconds one Right key reaches 17, so a key step is five seconds, and the
        // preview's elapsed time follows at once.
        QTest::keyClick(rig.slider(), Qt::Key_Right);
        QCOMPARE(seeks(rig.engine->take()), QStringList{QStringLiteral("seek 17")});
        QCOMPARE(rig.preview.elapsed(), 17.0);
        // A second key right after the first waits its turn, then goes out.
        QTest::keyClick(rig.slider(), Qt::Key_Home);
        // Reads the calls without taking them, since each poll of QTRY would otherwise drain them;
        // the earlier take means only the Home seek is left.
        QTRY_COMPARE(seeks(rig.engine->calls), QStringList{QStringLiteral("seek 0")});
    }

    void aClickOnTheTrackSeeksToThatPoint_data()
    {
        QTest::addColumn<double>("fraction");
        // Fractions of a 960-second track, so a click near the end lands around 893 seconds.
        QTest::newRow("a fifth") << 0.2;
        QTest::newRow("the middle") << 0.5;
        QTest::newRow("near the end") << 0.93;
    }

    // Not a page step towards the pointer: one seek, to where the click was.
    void aClickOnTheTrackSeeksToThatPoint()
    {
        QFETCH(double, fraction);
        Rig rig;
        showSixteenMinutes(rig);
        QSlider &slider = *rig.slider();

        const QPoint clicked = along(slider, fraction);
        QTest::mouseClick(&slider, Qt::LeftButton, {}, clicked);

        // The handle's centre sits where the click was (within 2 % of the track), and the
        // one seek goes to the handle's place.
        QVERIFY2(
            std::abs(handleCentre(slider).x() - clicked.x()) <= 0.02 * slider.width(),
            qPrintable(
                QStringLiteral("handle at %1, click at %2").arg(handleCentre(slider).x()).arg(clicked.x())));
        // Exactly one seek, and both the slider value and the preview's elapsed time equal it once
        // converted, e.g. "seek 480.5" matches a value of 480500.
        const QStringList sought = seeks(rig.engine->take());
        QCOMPARE(sought.size(), 1);
        QCOMPARE(slider.value(), int(std::lround(soughtSeconds(sought[0]) * 1000)));
        QCOMPARE(rig.preview.elapsed(), soughtSeconds(sought[0]));
    }

    void aDragSeeksABoundedNumberOfTimes()
    {
        Rig rig;
        showSixteenMinutes(rig);
        QSlider &slider = *rig.slider();
        const QPoint grip = handleCentre(slider);
        QElapsedTimer held;
        held.start();
        QTest::mousePress(&slider, Qt::LeftButton, {}, grip);
        const int steps = 40;
        // Three quarters of the track right of the handle, split into 40 integer steps; the check
        // guards against a track too narrow for whole-pixel steps.
        const int stride = (slider.width() - grip.x()) * 3 / 4 / steps;
        QVERIFY(stride > 0);
        int last = slider.sliderPosition();
        for (int step = 1; step <= steps; ++step) {
            QTest::mouseMove(&slider, grip + QPoint(step * stride, 0));
            // The handle goes with the pointer, whatever the seeks do.
            QVERIFY(slider.sliderPosition() > last);
            last = slider.sliderPosition();
            // Lets queued timers run between moves so paced seeks can go out during the drag.
            QCoreApplication::processEvents();
        }
        // Held still, the handle's place goes out without waiting for the release.
        QTRY_COMPARE(seeks(rig.engine->calls).last(),
                     QStringLiteral("seek ") + QString::number(last / 1000.0));
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, grip + QPoint(steps * stride, 0));
        const qint64 elapsed = held.elapsed();

        const QStringList sought = seeks(rig.engine->take());
        // At most one seek per interval held, plus the first and the last; for instance, 900 ms
        // held with an interval of 300 ms allows 2 + 3 = 5 seeks.
        QVERIFY2(sought.size() <= 2 + elapsed / PreviewPositionSlider::seekIntervalMs,
                 qPrintable(QStringLiteral("%1 seeks in %2 ms").arg(sought.size()).arg(elapsed)));
        QCOMPARE(sought.last(), QStringLiteral("seek ") + QString::number(last / 1000.0));
        QCOMPARE(slider.value(), last);
    }

    void aReleasedHandleWaitsForThePlayerToGetThere()
    {
        Rig rig;
        showSixteenMinutes(rig);
        QSlider &slider = *rig.slider();
        QTest::mouseClick(&slider, Qt::LeftButton, {}, along(slider, 0.5));
        const int sought = slider.value();
        // The middle of 960 seconds is near 480 seconds, above 400000 milliseconds.
        QVERIFY(sought > 400000);

        // The player reports where it was before the seek took effect: nothing moves back.
        rig.engine->send(AudioPreviewEvent::progress(1.25, 960));
        QCOMPARE(slider.value(), sought);
        QCOMPARE(rig.label("audioPreviewElapsed")->text(), formatPreviewTime(sought / 1000.0));
        // Once there, its positions move the handle again.
        rig.engine->send(AudioPreviewEvent::progress(sought / 1000.0 + 0.25, 960));
        QCOMPARE(slider.value(), sought + 250);
        rig.engine->send(AudioPreviewEvent::progress(sought / 1000.0 - 30, 960));
        QCOMPARE(slider.value(), sought - 30000);
        // The whole sequence sends just the one seek from the click.
        QCOMPARE(seeks(rig.engine->take()),
                 QStringList{QStringLiteral("seek ") + QString::number(sought / 1000.0)});
    }

    void screenshots()
    {
        Rig rig;
        rig.reach(Stage::playing);

        // Two rows as a screen places them: the file's name and its button, and the detail
        // under the one that previews.
        QWidget page;
        // The page owns the layout, the layout takes the card, and the card's layout takes the
        // rows and detail, so all are deleted with the page.
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(28, 28, 28, 28);
        auto *card = new SurfaceCard(14);
        card->contentLayout()->setSpacing(12);
        // A second detail over the same preview, placed under row "a" only.
        auto *detail = new AudioPreviewDetail(rig.preview, intro);
        QList<AudioPreviewButton *> buttons;
        for (const auto &[fileID, name] :
             {std::pair{QStringLiteral("a"), intro}, {QStringLiteral("b"), QStringLiteral("Outro")}}) {
            auto *line = new QHBoxLayout;
            line->setSpacing(10);
            line->addWidget(new SymbolLabel(QStringLiteral("waveform"), PaletteColor::accent, 18));
            line->addWidget(PlainText::label(name, TextStyle::body, PaletteColor::primaryText), 1);
            buttons.append(new AudioPreviewButton(rig.preview, fileID, name, rig.toggleOf(fileID)));
            line->addWidget(buttons.last());
            card->contentLayout()->addLayout(line);
            if (fileID == QStringLiteral("a")) {
                card->contentLayout()->addWidget(detail);
            }
        }
        layout->addWidget(card);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        // Each shot resizes to 640 wide at the page's current height hint, then saves it once
        // under the light palette and once under the dark one.
        const auto shoot = [&](const QString &stage) {
            QApplication::processEvents(); // the layouts catch up with the new face
            page.resize(640, page.sizeHint().height());
            for (const auto &[look, palette] : {std::pair{QStringLiteral("light"), lightPalette()},
                                                std::pair{QStringLiteral("dark"), darkPalette()}}) {
                page.setPalette(palette);
                saveScreenshot(page, QStringLiteral("audio-preview-") + stage + QStringLiteral("-") + look);
            }
        };
        shoot(QStringLiteral("playing"));
        // Each event changes the face before the next shot, so the three pairs show playing,
        // waiting and failed.
        rig.engine->send(AudioPreviewEvent::phase(AudioPreviewPhase::loading));
        shoot(QStringLiteral("waiting"));
        rig.engine->send(AudioPreviewEvent::failed());
        shoot(QStringLiteral("failed"));

        // Nothing is cut off: the words and the times fit where they are.
        for (AudioPreviewButton *button : buttons) {
            const auto *word = button->findChild<QLabel *>(QStringLiteral("audioPreviewWord"));
            QVERIFY(word->width() >= word->sizeHint().width());
        }
        for (const char *name : {"audioPreviewElapsed", "audioPreviewDuration"}) {
            const auto *label = detail->findChild<QLabel *>(QLatin1String(name));
            QVERIFY2(label->width() >= label->sizeHint().width(), name);
        }
    }
};

// QTEST_MAIN builds the application and runs every private slot; the moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestAudioPreviewControls)
#include "TestAudioPreviewControls.moc"

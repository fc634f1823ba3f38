/*
 * Exercises SessionAudioPreview against a recording engine and link requests that the test answers
 * or fails by hand, at a clock the test moves. Each test builds a Rig: toggle asks the gated
 * service for a link, and the test then answers or fails the newest request. Engine calls come
 * back as strings from take(), which returns only those made since the last take. Engine events
 * reach the preview through send(), so a test sets the phase, position and length the engine would
 * report. Moving the clock between steps decides whether a held link is still fresh enough to
 * resume on.
 */
#include "GatedSessionFiles.h"
#include "RecordingPreviewEngine.h"
#include "app/session_files/model/SessionAudioPreview.h"
#include "client/APIRequestError.h"
#include "client/MacSessionExpired.h"
#include "foundation/base/CancellationToken.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/base/VelbrookError.h"
#include "support/ManualClock.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace velbrook;
using namespace velbrook::test;

namespace {

// Default account for Rig::toggle; the two-account test compares link requests against it.
const QString account = QStringLiteral("account-1");
// The preview's user-facing texts, compared exactly against errorMessage(), so any change to their
// wording there must be made here too.
const QString expiredText = QStringLiteral("The audio preview expired. Please try again.");
const QString notLoadedText =
    QStringLiteral("Audio preview couldn’t be loaded. Check your connection and try again.");
const QString notPlayedText =
    QStringLiteral("This audio preview couldn’t play. Try again or open the full session.");
// Values an engine may report, or a caller may pass to seek, that the preview must ignore or keep
// in range.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// How failedRequestShowsUnderTheFile makes the held link request fail; registered as a metatype so
// it can be a data column.
enum class Failure { velbrook, sessionExpired, cancelled, other };

QString urlOf(const QString &fileID)
{
    // Built from the id alone, so a test can spell the expected "load" call without keeping the
    // link it answered with.
    return QStringLiteral("https://cdn.example.com/") + fileID + QStringLiteral(".wav");
}

// A preview on a recording engine and held link requests, at a clock the test moves.
struct Rig {
    // Link expiry is stamped from this clock, so advancing it ages every link already handed out.
    ManualClock clock;
    GatedSessionFiles service;
    // Kept raw after the preview takes ownership on the next line; it must be declared before
    // preview so it is built first, and it lives exactly as long as the preview does.
    RecordingPreviewEngine *engine = new RecordingPreviewEngine;
    SessionAudioPreview preview{std::unique_ptr<AudioPreviewPlaying>(engine), clock};

    // expiresIn counts from the clock's now: 0 gives a link expiring at this moment and a negative
    // value one already expired. An empty url falls back to urlOf.
    SessionAudioPreviewLink link(const QString &fileID, qint64 expiresIn = 600, qint64 bookingID = 501,
                                 const QString &url = {}) const
    {
        return {bookingID, fileID, url.isEmpty() ? urlOf(fileID) : url,
                JSONValue::timestamp(clock.now().addSecs(expiresIn))};
    }

    // Most tests drop the returned task; what happens next is driven by answering the gated
    // request.
    QCoro::Task<> toggle(const QString &fileID, qint64 bookingID = 501, const QString &accountID = account)
    {
        return preview.toggle(fileID, accountID, bookingID, service);
    }

    // Answers the newest link request with a link for what it asked, 600 s to live.
    void answerLink()
    {
        // Requires at least one request; answers by echoing the file and booking the request asked
        // for.
        const auto &call = service.links.last();
        call->answer(link(call->fileID, 600, call->bookingID));
    }

    // `fileID` playing at `elapsed` seconds of 120, then paused there; nothing recorded.
    void pausedAt(const QString &fileID, double elapsed)
    {
        // First toggle fetches; the answer loads and resumes; the engine then reports playing and
        // progress, which makes the length 120.
        toggle(fileID);
        answerLink();
        engine->send(AudioPreviewEvent::phase(AudioPreviewPhase::playing));
        engine->send(AudioPreviewEvent::progress(elapsed, 120));
        // The same file toggled again while playing pauses it; take() then discards the stop,
        // load, resume and pause so callers see only later calls.
        toggle(fileID);
        engine->take();
    }
};

} // namespace

// Lets QFETCH and addColumn carry the enum.
Q_DECLARE_METATYPE(Failure)

class TestSessionAudioPreview : public QObject {
    Q_OBJECT

private slots:
    // Switching files stops the engine at once but loads nothing until the second link arrives;
    // position and length are reset to zero in between.
    void secondFileStopsTheFirst()
    {
        Rig rig;
        rig.toggle(QStringLiteral("a"));
        rig.answerLink();
        QCOMPARE(rig.engine->take(),
                 (QStringList{QStringLiteral("stop"), QStringLiteral("load ") + urlOf(QStringLiteral("a")),
                              QStringLiteral("resume")}));
        rig.engine->send(AudioPreviewEvent::phase(AudioPreviewPhase::playing));
        rig.engine->send(AudioPreviewEvent::progress(12, 120));
        QCOMPARE(rig.preview.phase(), AudioPreviewPhase::playing);

        rig.toggle(QStringLiteral("b"));
        // Only a stop: the second file's link has not been answered yet.
        QCOMPARE(rig.engine->take(), QStringList{QStringLiteral("stop")});
        QCOMPARE(rig.preview.fileID(), std::optional(QStringLiteral("b")));
        QCOMPARE(rig.preview.phase(), AudioPreviewPhase::loading);
        QCOMPARE(rig.preview.elapsed(), 0.0);
        QCOMPARE(rig.preview.duration(), 0.0);
        QCOMPARE(rig.service.links.last()->fileID, QStringLiteral("b"));
        rig.answerLink();
        QCOMPARE(rig.engine->take(), (QStringList{QStringLiteral("load ") + urlOf(QStringLiteral("b")),
                                                  QStringLiteral("resume")}));
    }

    // A toggle while the link is still being fetched pauses. The link that then arrives is dropped
    // and not kept, so the next toggle asks again and starts with stop, load and resume, with no
    // seek.
    void toggleDuringTheFetchPausesAndTheNextStartsAgainAtZero()
    {
        Rig rig;
        rig.toggle(QStringLiteral("a"));
        rig.engine->take();
        rig.toggle(QStringLiteral("a"));
        QCOMPARE(rig.preview.phase(), AudioPreviewPhase::paused);
        QCOMPARE(rig.engine->take(), QStringList{QStringLiteral("pause")});
        rig.answerLink();
        QCOMPARE(rig.engine->take(), QStringList());
        QCOMPARE(rig.preview.link(), std::nullopt);

        rig.toggle(QStringLiteral("a"));
        QCOMPARE(rig.service.links.size(), 2);
        rig.answerLink();
        QCOMPARE(rig.engine->take(),
                 (QStringList{QStringLiteral("stop"), QStringLiteral("load ") + urlOf(QStringLiteral("a")),
                              QStringLiteral("resume")}));
    }

    // Three interruptions, each followed by either a link or a failure for the first request.
    // Expected phase afterwards: pause leaves paused, stop leaves idle, and another file leaves
    // loading, because the second file's link is still outstanding.
    void lateAnswersAreDropped_data()
    {
        QTest::addColumn<QString>("interruption");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<AudioPreviewPhase>("phase");
        for (const bool fails : {false, true}) {
            const char *answer = fails ? ", failure" : ", link";
            QTest::addRow("pause%s", answer) << QStringLiteral("pause") << fails << AudioPreviewPhase::paused;
            QTest::addRow("stop%s", answer) << QStringLiteral("stop") << fails << AudioPreviewPhase::idle;
            QTest::addRow("another file%s", answer)
                << QStringLiteral("another file") << fails << AudioPreviewPhase::loading;
        }
    }

    void lateAnswersAreDropped()
    {
        QFETCH(QString, interruption);
        QFETCH(bool, fails);
        QFETCH(AudioPreviewPhase, phase);
        Rig rig;
        rig.toggle(QStringLiteral("a"));
        // Taken before the interruption, because switching files adds a newer request that last()
        // would return.
        auto late = rig.service.links.last();
        if (interruption == QLatin1String("pause")) {
            rig.toggle(QStringLiteral("a"));
        } else if (interruption == QLatin1String("stop")) {
            rig.preview.stop();
        } else {
            rig.toggle(QStringLiteral("b"));
        }
        // Clears the interruption's own calls, so the next check sees only what the late answer
        // caused.
        rig.engine->take();

        if (fails) {
            late->fail(VelbrookError::network(QStringLiteral("Offline.")));
        } else {
            late->answer(rig.link(QStringLiteral("a")));
        }
        QCOMPARE(rig.engine->take(), QStringList());
        QCOMPARE(rig.preview.phase(), phase);
        // A late failure leaves no error text behind.
        QCOMPARE(rig.preview.errorMessage(), std::nullopt);
        QCOMPARE(rig.preview.link(), std::nullopt);
    }

    // Link lives 600 s and the clock is moved so that secondsLeft remain. With 31 s left the held
    // link is reused, while with exactly 30 s or an expired link the preview fetches again and
    // reloads, seeking back to the paused spot. An ended preview, or one paused at 119.95 of 120,
    // counts as finished and rewinds to 0.
    void pausedPreviewResumesOnlyOnAFreshLink_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<double>("elapsedAfter");

        const QString load = QStringLiteral("load ") + urlOf(QStringLiteral("a"));
        const QString resume = QStringLiteral("resume");
        const QString rewind = QStringLiteral("seek 0");
        QTest::newRow("ended, 31 s left") << 60.0 << true << 31LL << QStringList{rewind, resume} << 0.0;
        QTest::newRow("within 0.1 s of the end") << 119.95 << false << 600LL << QStringList{rewind, resume}
                                                 << 0.0;
        QTest::newRow("at 5 s, fresh link") << 5.0 << false << 600LL << QStringList{resume} << 5.0;
        // After the reload the test expects elapsed to read 0 even though a seek to 5 was issued.
        QTest::newRow("at 5 s, exactly 30 s left")
            << 5.0 << false << 30LL
            << QStringList{QStringLiteral("stop"), load, QStringLiteral("seek 5"), resume} << 0.0;
        QTest::newRow("at 5 s, expired")
            << 5.0 << false << -10LL
            << QStringList{QStringLiteral("stop"), load, QStringLiteral("seek 5"), resume} << 0.0;
    }

    void pausedPreviewResumesOnlyOnAFreshLink()
    {
        QFETCH(double, elapsed);
        QFETCH(bool, ended);
        QFETCH(qint64, secondsLeft);
        QFETCH(QStringList, calls);
        QFETCH(double, elapsedAfter);
        Rig rig;
        rig.pausedAt(QStringLiteral("a"), elapsed);
        if (ended) {
            rig.engine->send(AudioPreviewEvent::ended());
            QCOMPARE(rig.preview.elapsed(), 120.0);
        }
        // For example, secondsLeft 31 advances the clock 569 s of the 600-s link; -10 advances it
        // 610 s.
        rig.clock.advance(600 - secondsLeft);

        rig.toggle(QStringLiteral("a"));
        // A row whose calls start with stop expects a new link request, which has to be answered
        // before the calls appear.
        const bool requests = calls.first() == QLatin1String("stop");
        QCOMPARE(rig.service.links.size(), requests ? 2 : 1);
        if (requests) {
            rig.answerLink();
        }
        QCOMPARE(rig.engine->take(), calls);
        QCOMPARE(rig.preview.elapsed(), elapsedAfter);
        // Resuming leaves the phase to the engine's events.
        QCOMPARE(rig.preview.phase(), requests ? AudioPreviewPhase::loading : AudioPreviewPhase::paused);
    }

    // The same file id under another booking or account must not resume the paused preview.
    void sameFileElsewhereIsANewPreview_data()
    {
        QTest::addColumn<QString>("accountID");
        QTest::addColumn<qint64>("bookingID");
        QTest::newRow("another booking") << account << 502LL;
        QTest::newRow("another account") << QStringLiteral("account-2") << 501LL;
    }

    void sameFileElsewhereIsANewPreview()
    {
        QFETCH(QString, accountID);
        QFETCH(qint64, bookingID);
        Rig rig;
        rig.pausedAt(QStringLiteral("a"), 30);

        // Expects a second request carrying the new account and booking, then a full stop, load
        // and resume, and records that pair as the destination.
        rig.toggle(QStringLiteral("a"), bookingID, accountID);
        QCOMPARE(rig.service.links.size(), 2);
        QCOMPARE(rig.service.links.last()->accountID, accountID);
        QCOMPARE(rig.service.links.last()->bookingID, bookingID);
        rig.answerLink();
        QCOMPARE(rig.engine->take(),
                 (QStringList{QStringLiteral("stop"), QStringLiteral("load ") + urlOf(QStringLiteral("a")),
                              QStringLiteral("resume")}));
        QCOMPARE(rig.preview.destination(), (std::optional(SessionFilesDestination{accountID, bookingID})));
    }

    void linkIsCheckedBeforeItPlays_data()
    {
        QTest::addColumn<qint64>("linkBooking");
        QTest::addColumn<QString>("linkFile");
        QTest::addColumn<QString>("url");
        QTest::addColumn<qint64>("expiresIn");
        QTest::addColumn<bool>("usable");

        const QString prep7 = QStringLiteral("prep:7");
        const QString secure = QStringLiteral("https://cdn.example.com/beat.wav");
        QTest::newRow("https") << 501LL << prep7 << secure << 600LL << true;
        QTest::newRow("http to this machine")
            << 501LL << prep7 << QStringLiteral("http://127.0.0.1:8080/media/x") << 600LL << true;
        QTest::newRow("one second left") << 501LL << prep7 << secure << 1LL << true;
        QTest::newRow("capital scheme")
            << 501LL << prep7 << QStringLiteral("HTTPS://cdn.example.com/beat.wav") << 600LL << false;
        QTest::newRow("user name")
            << 501LL << prep7 << QStringLiteral("https://engineer@cdn.example.com/beat.wav") << 600LL << false;
        QTest::newRow("password")
            << 501LL << prep7 << QStringLiteral("https://:secret@cdn.example.com/beat.wav") << 600LL << false;
        QTest::newRow("http to another host")
            << 501LL << prep7 << QStringLiteral("http://cdn.example.com/beat.wav") << 600LL << false;
        QTest::newRow("no host") << 501LL << prep7 << QStringLiteral("https:///beat.wav") << 600LL << false;
        QTest::newRow("expired by 1 s") << 501LL << prep7 << secure << -1LL << false;
        QTest::newRow("expires now") << 501LL << prep7 << secure << 0LL << false;
        QTest::newRow("prep:7 asked as prep:8") << 501LL << QStringLiteral("prep:8") << secure << 600LL << false;
        QTest::newRow("another booking") << 502LL << prep7 << secure << 600LL << false;
    }

    void linkIsCheckedBeforeItPlays()
    {
        QFETCH(qint64, linkBooking);
        QFETCH(QString, linkFile);
        QFETCH(QString, url);
        QFETCH(qint64, expiresIn);
        QFETCH(bool, usable);
        Rig rig;
        rig.toggle(QStringLiteral("prep:7"));
        rig.engine->take();
        QCOMPARE(rig.service.links.last()->fileID, QStringLiteral("prep:7"));

        // Answered directly instead of through answerLink, which would echo the request's own file
        // and booking.
        rig.service.links.last()->answer(rig.link(linkFile, expiresIn, linkBooking, url));
        // The preview keeps the asked file id whether or not the link is used.
        QCOMPARE(rig.preview.fileID(), std::optional(QStringLiteral("prep:7")));
        if (usable) {
            QCOMPARE(rig.engine->take(), (QStringList{QStringLiteral("load ") + url, QStringLiteral("resume")}));
            QCOMPARE(rig.preview.phase(), AudioPreviewPhase::loading);
            QCOMPARE(rig.preview.errorMessage(), std::nullopt);
            QVERIFY(rig.preview.link());
        } else {
            QCOMPARE(rig.engine->take(), QStringList());
            QCOMPARE(rig.preview.phase(), AudioPreviewPhase::failed);
            // A refused link shows the expired text, whatever the reason it was refused, and
            // nothing reaches the engine.
            QCOMPARE(rig.preview.errorMessage(), std::optional(expiredText));
            QCOMPARE(rig.preview.link(), std::nullopt);
        }
    }

    // The service's own error keeps its message; an expired sign-in shows MacSessionExpired's
    // description; cancellation and any other error both show the generic not-loaded text.
    void failedRequestShowsUnderTheFile_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("service message")
            << Failure::velbrook << QStringLiteral("Unlock this account again to open its private files.");
        QTest::newRow("expired sign-in") << Failure::sessionExpired << MacSessionExpired::description();
        QTest::newRow("words naming only the kind") << Failure::cancelled << notLoadedText;
        QTest::newRow("anything else") << Failure::other << notLoadedText;
    }

    void failedRequestShowsUnderTheFile()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, message);
        Rig rig;
        rig.toggle(QStringLiteral("a"));
        const auto &call = rig.service.links.last();
        if (failure == Failure::velbrook) {
            // Uses the row's message text as the error, so the test checks that it is shown
            // unchanged.
            call->fail(VelbrookError::authentication(message));
        } else if (failure == Failure::sessionExpired) {
            call->fail(MacSessionExpired());
        } else if (failure == Failure::cancelled) {
            call->fail(CancellationError());
        } else {
            call->fail(APIRequestError::unauthorized());
        }
        QCOMPARE(rig.preview.phase(), AudioPreviewPhase::failed);
        QCOMPARE(rig.preview.errorMessage(), std::optional(message));
        QCOMPARE(rig.preview.fileID(), std::optional(QStringLiteral("a")));

        // A retry clears the message while it loads.
        rig.toggle(QStringLiteral("a"));
        QCOMPARE(rig.preview.errorMessage(), std::nullopt);
        // A retry sends a new request instead of reusing the failed one.
        QCOMPARE(rig.service.links.size(), 2);
    }

    // Progress alone, with no playing event, is enough to record position 42 of 120.
    void engineFailureRetriesWhereItBrokeOff()
    {
        Rig rig;
        rig.toggle(QStringLiteral("a"));
        rig.answerLink();
        rig.engine->send(AudioPreviewEvent::progress(42, 120));
        rig.engine->take();

        // On an engine failure the preview stops the engine, drops its link and shows the
        // not-played text, but keeps position 42. The retry therefore fetches again and seeks to
        // 42 before resuming.
        rig.engine->send(AudioPreviewEvent::failed());
        QCOMPARE(rig.engine->take(), QStringList{QStringLiteral("stop")});
        QCOMPARE(rig.preview.phase(), AudioPreviewPhase::failed);
        QCOMPARE(rig.preview.errorMessage(), std::optional(notPlayedText));
        QCOMPARE(rig.preview.link(), std::nullopt);
        QCOMPARE(rig.preview.elapsed(), 42.0);

        rig.toggle(QStringLiteral("a"));
        QCOMPARE(rig.service.links.size(), 2);
        rig.answerLink();
        QCOMPARE(rig.engine->take(),
                 (QStringList{QStringLiteral("stop"), QStringLiteral("load ") + urlOf(QStringLiteral("a")),
                              QStringLiteral("seek 42"), QStringLiteral("resume")}));
    }

    // Starts from 10 of 120. A NaN, zero or infinite length keeps 120; a negative position clamps
    // to 0; a NaN position keeps 10; a valid length such as 130 replaces the old one.
    void progressKeepsWhatTheEngineDoesNotKnow_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("storedElapsed");
        QTest::addColumn<double>("storedDuration");
        QTest::newRow("both known") << 20.0 << 130.0 << 20.0 << 130.0;
        QTest::newRow("NaN length") << 20.0 << notANumber << 20.0 << 120.0;
        QTest::newRow("zero length") << 20.0 << 0.0 << 20.0 << 120.0;
        QTest::newRow("infinite length") << 20.0 << infinity << 20.0 << 120.0;
        QTest::newRow("negative position") << -0.2 << 120.0 << 0.0 << 120.0;
        QTest::newRow("NaN position") << notANumber << 130.0 << 10.0 << 130.0;
    }

    void progressKeepsWhatTheEngineDoesNotKnow()
    {
        QFETCH(double, elapsed);
        QFETCH(double, duration);
        QFETCH(double, storedElapsed);
        QFETCH(double, storedDuration);
        Rig rig;
        rig.pausedAt(QStringLiteral("a"), 10);

        rig.engine->send(AudioPreviewEvent::progress(elapsed, duration));
        QCOMPARE(rig.preview.elapsed(), storedElapsed);
        QCOMPARE(rig.preview.duration(), storedDuration);
    }

    // After stop the preview is idle with zero position and length, and it ignores every later
    // engine event without calling the engine.
    void eventsAfterStopChangeNothing()
    {
        Rig rig;
        rig.pausedAt(QStringLiteral("a"), 10);
        rig.preview.stop();
        QCOMPARE(rig.engine->take(), QStringList{QStringLiteral("stop")});

        rig.engine->send(AudioPreviewEvent::phase(AudioPreviewPhase::playing));
        rig.engine->send(AudioPreviewEvent::progress(5, 100));
        rig.engine->send(AudioPreviewEvent::ended());
        rig.engine->send(AudioPreviewEvent::failed());
        QCOMPARE(rig.preview.phase(), AudioPreviewPhase::idle);
        QCOMPARE(rig.preview.elapsed(), 0.0);
        QCOMPARE(rig.preview.duration(), 0.0);
        QCOMPARE(rig.preview.errorMessage(), std::nullopt);
        QCOMPARE(rig.engine->take(), QStringList());
    }

    // With no length yet nothing is sent and elapsed stays 0. Otherwise targets are clamped to
    // 0..120 (500 becomes 120, -3 becomes 0), while NaN and infinity are ignored, leaving 10.
    void seekStaysWithinTheKnownLength_data()
    {
        QTest::addColumn<bool>("lengthKnown");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("no length yet") << false << 10.0 << 0.0 << QStringList();
        QTest::newRow("inside") << true << 33.5 << 33.5 << QStringList{QStringLiteral("seek 33.5")};
        QTest::newRow("past the end") << true << 500.0 << 120.0 << QStringList{QStringLiteral("seek 120")};
        QTest::newRow("before the start") << true << -3.0 << 0.0 << QStringList{QStringLiteral("seek 0")};
        QTest::newRow("NaN") << true << notANumber << 10.0 << QStringList();
        QTest::newRow("infinite") << true << infinity << 10.0 << QStringList();
    }

    void seekStaysWithinTheKnownLength()
    {
        QFETCH(bool, lengthKnown);
        QFETCH(double, target);
        QFETCH(double, elapsed);
        QFETCH(QStringList, calls);
        Rig rig;
        rig.toggle(QStringLiteral("a"));
        rig.answerLink();
        if (lengthKnown) {
            // Position 10 of 120; without this the length stays unknown.
            rig.engine->send(AudioPreviewEvent::progress(10, 120));
        }
        rig.engine->take();

        rig.preview.seek(target);
        QCOMPARE(rig.preview.elapsed(), elapsed);
        QCOMPARE(rig.engine->take(), calls);
    }

    // With canPreview unset, the format decides, in either case ("WAV" requests, "ogg" does not);
    // a set value overrides the format both ways.
    void deliveredFilePreviewsOnlyWhenPlayable_data()
    {
        QTest::addColumn<std::optional<bool>>("canPreview");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("requests");
        QTest::newRow("unknown, WAV") << std::optional<bool>() << QStringLiteral("WAV") << true;
        QTest::newRow("unknown, ogg") << std::optional<bool>() << QStringLiteral("ogg") << false;
        QTest::newRow("refused, wav") << std::optional(false) << QStringLiteral("wav") << false;
        QTest::newRow("allowed, ogg") << std::optional(true) << QStringLiteral("ogg") << true;
    }

    void deliveredFilePreviewsOnlyWhenPlayable()
    {
        QFETCH(std::optional<bool>, canPreview);
        QFETCH(QString, format);
        QFETCH(bool, requests);
        Rig rig;
        SessionFile file;
        // A 64-character id.
        file.id = QString(64, QLatin1Char('c'));
        file.name = QStringLiteral("mix.") + format;
        file.format = format;
        file.canPreview = canPreview;

        // The SessionFile overload; when the file is not playable, no request is made and fileID
        // stays empty.
        rig.preview.toggle(file, account, 501, rig.service);
        QCOMPARE(rig.service.links.size(), requests ? 1 : 0);
        QCOMPARE(rig.preview.fileID(), requests ? std::optional(file.id) : std::nullopt);
    }

    // The preview is destroyed while its link request is still held. The test expects the toggle
    // task to complete once the answer arrives afterwards.
    void linkArrivingAfterThePreviewIsGoneIsDropped()
    {
        ManualClock clock;
        GatedSessionFiles service;
        // No raw engine pointer is kept here; the preview alone owns it.
        auto preview = std::make_unique<SessionAudioPreview>(std::make_unique<RecordingPreviewEngine>(), clock);
        QCoro::Task<> toggling = preview->toggle(QStringLiteral("a"), account, 501, service);
        preview.reset();

        service.links.last()->answer(
            {501, QStringLiteral("a"), urlOf(QStringLiteral("a")), JSONValue::timestamp(clock.now().addSecs(600))});
        QVERIFY(toggling.isReady());
    }
};

// The moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSessionAudioPreview)
#include "TestSessionAudioPreview.moc"

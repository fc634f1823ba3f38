/*
 * Drives SessionFilesView, built by SessionFilesFixture, the way a user would: clicking buttons,
 * confirming or cancelling the removal sheet, moving the clock and the scene phase, and reloading
 * the app model's state. It then checks the rows, labels and buttons, the requests at the service,
 * and the loads the fixture counts. Advancing the clock by 301 and reloading state is how tests
 * close the account's unlock window. Screenshot tests save each state in light and dark, so
 * initMain and initTestCase set the look and font before any widget exists, and the whole case
 * fails at once without the private bus.
 */
#include "SessionFilesFixture.h"
#include "app/views/components/BrowserFailureAlert.h"
#include "app/views/sheets/RemovalConfirmationSheet.h"
#include "support/PrivateBus.h"
#include "support/WidgetChecks.h"
#include "ui_kit/KitLook.h"
#include "ui_kit/Palette.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace velbrook;
using namespace velbrook::doubles;
using namespace velbrook::test;

namespace {

using Fixture = SessionFilesFixture;
// The booking every fixture opens; the session web address and the request paths are checked
// against it.
constexpr qint64 bookingID = SessionFilesFixture::bookingID;

} // namespace

class TestSessionFilesView : public QObject {
    Q_OBJECT

public:
    // Qt Test calls initMain before it creates the application object, so the look is set before
    // any style or palette is built.
    static void initMain() { prepareScreenshotLook(); }

private slots:
    void initTestCase()
    {
        applyScreenshotFont();
        // Failing in initTestCase skips every test of the class, since none can run without the
        // private bus.
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
    }

    // Opening shows the loading state at once and sends exactly one GET, asking for prep with
    // includePrep=1. The web button opens the session page through the app's browser opener, and
    // the prep rows come out in id order 7 to 11.
    void openingLoadsOnceWithPrepAndShowsTheRows()
    {
        Fixture fixture;
        SessionFilesView &view = fixture.open();
        QVERIFY(fixture.shows(QStringLiteral("loading")));
        fixture.waitLoaded();
        settle();

        const QList<RecordedRequest> gets =
            fixture.app.service.requests("GET", QStringLiteral("/api/mac/sessions/501/files"));
        QCOMPARE(gets.size(), 1);
        QCOMPARE(gets.first().query, QStringLiteral("includePrep=1"));
        QCOMPARE(fixture.rowNames(), (QStringList{QStringLiteral("mix.wav"), QStringLiteral("stem.wav")}));
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("artist"))->text(), QStringLiteral("Mara"));
        QVERIFY(fixture.button(QStringLiteral("refresh"))->isEnabled());

        QVERIFY(fixture.button(QStringLiteral("web"))->isVisibleTo(&view));
        QCOMPARE(fixture.button(QStringLiteral("web"))->accessibleName(),
                 QStringLiteral("Open full session"));
        fixture.button(QStringLiteral("web"))->click();
        QCOMPARE(fixture.app.browser.opened, QList<QUrl>{sessionWebURL(bookingID)});
        QList<qint64> prep;
        for (const SessionPrepRow *row : view.findChildren<SessionPrepRow *>()) {
            prep << row->item().id;
        }
        QCOMPARE(prep, (QList<qint64>{7, 8, 9, 10, 11}));
    }

    void withoutAccessOnlyTheLabelShowsAndNothingIsSent_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("locked") << QStringLiteral("locked");
        QTest::newRow("another account selected") << QStringLiteral("other");
    }

    void withoutAccessOnlyTheLabelShowsAndNothingIsSent()
    {
        QFETCH(QString, how);
        // Only the locked row builds the fixture with true; the locked row then closes the unlock
        // window by advancing the clock.
        Fixture fixture(how == QLatin1String("locked"));
        if (how == QLatin1String("locked")) {
            fixture.app.clock.advance(301);
        } else {
            // Adds a second, unlocked account and selects it, so the fixture's own account is no
            // longer the one in view.
            const StoredAccount other = plainAccount(QStringLiteral("other"), true, fixture.app.clock.now());
            fixture.app.store.mutate([&](CompanionState &state) { state.accounts.append(other); });
            runSync(fixture.app.model->reloadState());
            runSync(fixture.app.model->selectAccount(other));
        }
        // Reloaded for both rows so the model has applied the change before the view opens.
        runSync(fixture.app.model->reloadState());
        settle();

        SessionFilesView &view = fixture.open();
        QVERIFY(!view.canViewFiles());
        QCOMPARE(fixture.lockedText(), QStringLiteral("Unlock this account to view its session files."));
        QVERIFY(!fixture.shows(QStringLiteral("loading")));
        // With no access, refresh sends nothing; the 100 ms wait gives a stray request time to
        // arrive before the count is checked.
        fixture.button(QStringLiteral("refresh"))->click();
        QTest::qWait(100);
        QCOMPARE(fixture.loads(), 0);
        QVERIFY(!fixture.button(QStringLiteral("web"))->isVisibleTo(&view));
    }

    void losingAccessDropsEverythingAndUnlockingReloads()
    {
        Fixture fixture(true);
        SessionFilesView &view = fixture.open();
        fixture.waitLoaded();
        fixture.playMix();
        // Clears the engine's recorded calls, so the later check for "stop" can only match the
        // stop caused by losing access.
        fixture.engine->take();
        view.requestDeletion(view.browser().response()->files.first());
        QPointer<RemovalConfirmationSheet> sheet =
            view.findChild<RemovalConfirmationSheet *>(QStringLiteral("deletionSheet"));
        QVERIFY(sheet && sheet->isVisible());

        // Past the unlock window, then one poll of the model (a reload of its state).
        fixture.app.clock.advance(301);
        runSync(fixture.app.model->reloadState());
        QVERIFY(!view.canViewFiles());
        // The sheet may close on a later turn of the event loop. The QPointer goes null if the
        // sheet is deleted rather than hidden, and either outcome passes.
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        QVERIFY(!view.pendingDeletion());
        QCOMPARE(view.browser().response(), std::nullopt);
        QCOMPARE(view.preview().fileID(), std::nullopt);
        QVERIFY(fixture.engine->calls.contains(QStringLiteral("stop")));
        QVERIFY(fixture.rowNames().isEmpty());
        QCOMPARE(fixture.lockedText(), QStringLiteral("Unlock this account to view its session files."));
        // Still 1: losing access loads nothing. Unlocking then brings exactly one reload.
        QCOMPARE(fixture.loads(), 1);

        QVERIFY(
            runSync(fixture.app.model->unlock(*fixture.app.stored(fixture.userId), fixture.app.password)));
        QTRY_COMPARE(fixture.loads(), 2);
        fixture.waitLoaded();
        QTRY_COMPARE(fixture.rowNames().size(), 2);
    }

    // Only a delivery for this account and this booking should reload the list; the other rows
    // expect the count to stay at 1.
    void aFileOfThisBookingBecomingDeliveredReloadsOnce_data()
    {
        QTest::addColumn<bool>("sameAccount");
        QTest::addColumn<qint64>("booking");
        QTest::addColumn<int>("loads");
        QTest::newRow("this booking") << true << bookingID << 2;
        QTest::newRow("another booking") << true << qint64(502) << 1;
        QTest::newRow("another account") << false << bookingID << 1;
    }

    void aFileOfThisBookingBecomingDeliveredReloadsOnce()
    {
        QFETCH(bool, sameAccount);
        QFETCH(qint64, booking);
        QFETCH(int, loads);
        Fixture fixture;
        fixture.open();
        fixture.waitLoaded();
        UploadJob job =
            queuedJob(sameAccount ? fixture.userId : QStringLiteral("other"), fixture.app.clock.now());
        job.bookingID = booking;
        QueuedFile file;
        file.id = QUuid::createUuid();
        file.originalName = QStringLiteral("Final Mix.wav");
        job.files = {file};
        fixture.app.store.mutate([&](CompanionState &state) { state.jobs.prepend(job); });
        runSync(fixture.app.model->reloadState());
        settle();
        // A file that is only queued, not delivered, triggers no load.
        QCOMPARE(fixture.loads(), 1);

        fixture.app.store.mutate([&](CompanionState &state) {
            state.jobs.first().files.first().status = QueuedFileStatus::delivered;
        });
        runSync(fixture.app.model->reloadState());
        settle();
        // The reload's request reaches the service when the event loop next runs; a loaded
        // machine may take longer than the wait below.
        QTRY_COMPARE(fixture.loads(), loads);
        fixture.waitLoaded();
        // A change that leaves the delivered ids as they were loads nothing more.
        fixture.app.store.mutate(
            [&](CompanionState &state) { state.jobs.first().artistName = QStringLiteral("B"); });
        runSync(fixture.app.model->reloadState());
        QTest::qWait(100);
        // Still the same count after the artist name changes, because only a change in delivered
        // ids reloads.
        QCOMPARE(fixture.loads(), loads);
    }

    void confirmedDeletionStopsThePreviewDeletesAndReloadsWithoutTheFile()
    {
        Fixture fixture;
        SessionFilesView &view = fixture.open();
        // The app comes to the front (the sheet below would bring it there), which refreshes:
        // from here on, the loads counted are the deletion's.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        fixture.waitLoaded();
        fixture.playMix();
        // Taken after the activation refresh, so the later check counts only the reload that
        // follows the deletion.
        const int loadsBefore = fixture.loads();

        view.requestDeletion(view.browser().response()->files.first());
        // The confirmation every removal in the app asks with, the texts as they were.
        auto *sheet = view.findChild<RemovalConfirmationSheet *>(QStringLiteral("deletionSheet"));
        QVERIFY(sheet);
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Delete this file?"));
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("removalTitle"))->text(),
                 QStringLiteral("Delete this file?"));
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("removalMessage"))->text(),
                 QStringLiteral(
                     "“mix.wav” will be permanently removed from this session and will no longer be "
                     "available to the artist. This can’t be undone. The original file on your Mac will "
                     "stay unchanged."));
        QCOMPARE(sheet->removeButton()->text(), QStringLiteral("Delete File"));
        QCOMPARE(sheet->cancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        saveScreenshot(*sheet, QStringLiteral("session-files-deletion-sheet"));
        // Confirming stops the preview right away, before the deletion request has finished.
        sheet->removeButton()->click();
        QCOMPARE(view.preview().fileID(), std::nullopt);

        QTRY_COMPARE(
            fixture.app.service.requests("DELETE", QStringLiteral("/api/engineer/session-files")).size(), 1);
        QTRY_COMPARE(fixture.loads(), loadsBefore + 1);
        QTRY_COMPARE(fixture.rowNames(), QStringList{QStringLiteral("stem.wav")});
        // A successful deletion leaves no deletion banner.
        QVERIFY(!fixture.shows(QStringLiteral("deletionBanner")));
    }

    // A refresh in the middle of a deletion would load the list the deletion is changing.
    void refreshIsOffWhileADeletionRuns()
    {
        Fixture fixture;
        SessionFilesView &view = fixture.open();
        fixture.waitLoaded();
        QToolButton *refresh = fixture.button(QStringLiteral("refresh"));
        QVERIFY(refresh->isEnabled());
        // Delaying the DELETE by 300 ms leaves time to see the deletion running; confirmDeletion
        // below starts it without the sheet.
        fixture.app.service.script("DELETE", QStringLiteral("/api/engineer/session-files"),
                                   ScriptedAnswer::delayed(std::chrono::milliseconds(300)));

        view.confirmDeletion(view.browser().response()->files.first());
        QTRY_VERIFY(view.browser().deletingFileID());
        // The deletion does not start a load of its own while it runs, and refresh stays disabled
        // until both the deletion and its reload have finished.
        QVERIFY(!view.browser().isLoading());
        QVERIFY(!refresh->isEnabled());
        QTRY_VERIFY(!view.browser().deletingFileID());
        QTRY_VERIFY(!view.browser().isLoading());
        QVERIFY(refresh->isEnabled());
    }

    void cancellingTheSheetDeletesNothing()
    {
        Fixture fixture;
        SessionFilesView &view = fixture.open();
        fixture.waitLoaded();
        view.requestDeletion(view.browser().response()->files.first());
        view.findChild<RemovalConfirmationSheet *>(QStringLiteral("deletionSheet"))->cancelButton()->click();
        // Cancelling clears the pending deletion; the 100 ms wait lets any request that was
        // started reach the service before the count is checked.
        QVERIFY(!view.pendingDeletion());
        QTest::qWait(100);
        QCOMPARE(fixture.app.service.requests("DELETE", QStringLiteral("/api/engineer/session-files")).size(),
                 0);
    }

    void aFailedDeletionShowsTheBannerAfterTheReloadUntilDismissed()
    {
        Fixture fixture;
        SessionFilesView &view = fixture.open();
        fixture.waitLoaded();
        // A 500 reply makes the deletion fail. The banner only appears after the reload, which is
        // why two loads are seen and both rows remain.
        fixture.app.service.script("DELETE", QStringLiteral("/api/engineer/session-files"),
                                   ScriptedAnswer::reply(500));
        view.confirmDeletion(view.browser().response()->files.first());
        QTRY_VERIFY(fixture.shows(QStringLiteral("deletionBanner")));
        QCOMPARE(fixture.loads(), 2);
        QCOMPARE(fixture.rowNames().size(), 2);
        // Dismissing clears the browser's deletion error, not just the banner.
        view.findChild<QPushButton *>(QStringLiteral("dismiss"))->click();
        QCOMPARE(view.browser().deletionError(), std::nullopt);
        QVERIFY(!fixture.shows(QStringLiteral("deletionBanner")));
    }

    // reconcile stops a preview only when its file is absent from the given response. The
    // delivered mix goes when the files are cleared; prep:7 survives that, and goes only once prep
    // is set to nullopt.
    void reconcileStopsOnlyAPreviewWhoseFileIsGone()
    {
        Fixture fixture;
        SessionFilesView &view = fixture.open();
        fixture.waitLoaded();
        SessionFilesResponse withoutFiles = *view.browser().response();
        withoutFiles.files.clear();

        runSync(view.preview().toggle(QStringLiteral("prep:7"), fixture.userId, bookingID, fixture.files));
        view.reconcile(withoutFiles);
        QCOMPARE(view.preview().fileID(), QStringLiteral("prep:7"));

        fixture.playMix();
        view.reconcile(withoutFiles);
        QCOMPARE(view.preview().fileID(), std::nullopt);

        runSync(view.preview().toggle(QStringLiteral("prep:7"), fixture.userId, bookingID, fixture.files));
        withoutFiles.prep = std::nullopt;
        view.reconcile(withoutFiles);
        QCOMPARE(view.preview().fileID(), std::nullopt);
    }

    // The inactive phase keeps the preview playing. Background stops it without loading, and
    // returning to active loads once more.
    void theBackgroundStopsThePreviewAndBecomingActiveReloads()
    {
        Fixture fixture;
        SessionFilesView &view = fixture.open();
        fixture.waitLoaded();
        fixture.playMix();

        fixture.scenePhase.setPhase(ScenePhase::inactive);
        QCOMPARE(view.preview().fileID(), fixture.mixId);
        fixture.scenePhase.setPhase(ScenePhase::background);
        QCOMPARE(view.preview().fileID(), std::nullopt);
        QCOMPARE(fixture.loads(), 1);
        fixture.scenePhase.setPhase(ScenePhase::active);
        QTRY_COMPARE(fixture.loads(), 2);
    }

    void aFailedLoadShowsTheErrorCardAndTryAgainLoadsAtOnce()
    {
        Fixture fixture;
        // Every GET of the file list is answered with 503 until the script is changed, so the
        // first load fails.
        fixture.app.service.script("GET", QStringLiteral("/api/mac/sessions/501/files"),
                                   ScriptedAnswer::reply(503));
        SessionFilesView &view = fixture.open();
        QTRY_VERIFY(fixture.shows(QStringLiteral("loadError")));
        QVERIFY(!view.findChild<QLabel *>(QStringLiteral("errorMessage"))->text().isEmpty());
        // Try Again loads at once; the second load gets the normal answer and shows both rows.
        view.findChild<QPushButton *>(QStringLiteral("tryAgain"))->click();
        QTRY_COMPARE(fixture.loads(), 2);
        fixture.waitLoaded();
        QTRY_COMPARE(fixture.rowNames().size(), 2);
    }

    // A back handler given to open adds the Back button. Opening with nullptr leaves it out, while
    // refresh stays in both cases.
    void theBackRowHoldsTheActionsOnlyWithAWayBack()
    {
        Fixture fixture;
        int backs = 0;
        SessionFilesView &view = fixture.open([&] { ++backs; });
        auto *back = view.findChild<QPushButton *>(QStringLiteral("back"));
        QCOMPARE(back->text(), QStringLiteral("Back"));
        QCOMPARE(back->toolTip(), QStringLiteral("Back to sessions or deliveries"));
        back->click();
        QCOMPARE(backs, 1);
        QCOMPARE(fixture.button(QStringLiteral("refresh"))->toolTip(), QStringLiteral("Refresh files"));
        // Refresh stays off while the first load runs and turns on once it has finished.
        QVERIFY(!fixture.button(QStringLiteral("refresh"))->isEnabled()); // the first load runs
        fixture.waitLoaded();
        QVERIFY(fixture.button(QStringLiteral("refresh"))->isEnabled());

        fixture.open(nullptr);
        QVERIFY(!fixture.view->findChild<QPushButton *>(QStringLiteral("back")));
        QVERIFY(fixture.button(QStringLiteral("refresh")));
    }

    // The action icons follow a switch between light and dark, as the text beside them does.
    void actionIconsFollowThePalette()
    {
        Fixture fixture;
        SessionFilesView &view = fixture.open([] {});
        const QList<const QAbstractButton *> actions{view.findChild<QPushButton *>(QStringLiteral("back")),
                                                     fixture.button(QStringLiteral("refresh")),
                                                     fixture.button(QStringLiteral("web"))};
        // Switching back to light after dark catches icons that were tinted once and never updated
        // again.
        for (const QPalette &palette : {lightPalette(), darkPalette(), lightPalette()}) {
            view.setPalette(palette);
            for (const QAbstractButton *action : actions) {
                QVERIFY2(sameColour(iconInk(*action), Palette::color(PaletteColor::primaryText, palette)),
                         qPrintable(action->objectName()));
            }
        }
    }
    // The model reloads its state every second: what the user holds open must survive it.
    void rowsAndAnOpenMenuSurviveReloadsAndRefreshes()
    {
        Fixture fixture;
        SessionFilesView &view = fixture.open();
        fixture.waitLoaded();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QList<SessionFileRow *> rows = view.findChildren<SessionFileRow *>();
        const QList<SessionPrepRow *> prepRows = view.findChildren<SessionPrepRow *>();
        // Opens the menu of the second file row so the test can check that neither state reloads
        // nor a refresh closes it.
        QToolButton *actions = rows.at(1)->findChild<QToolButton *>(QStringLiteral("actions"));
        actions->menu()->popup(actions->mapToGlobal(QPoint(0, actions->height())));
        QTRY_VERIFY(actions->menu()->isVisible());

        for (int poll = 0; poll < 3; ++poll) {
            runSync(fixture.app.model->reloadState());
            settle();
        }
        QVERIFY(actions->menu()->isVisible());
        view.requestRefresh();
        QTRY_COMPARE(fixture.loads(), 2);
        fixture.waitLoaded();

        QVERIFY(actions->menu()->isVisible());
        // The same row widgets are kept, compared by pointer, so reloads update the rows in place
        // instead of rebuilding them.
        QCOMPARE(view.findChildren<SessionFileRow *>(), rows);
        QCOMPARE(view.findChildren<SessionPrepRow *>(), prepRows);
        actions->menu()->hide();
    }

    void artistLinksOpenThroughTheirOwnOpenerAndAFileLinkNever()
    {
        Fixture fixture;
        SessionFilesView &view = fixture.open();
        fixture.waitLoaded();

        // Prep item 9 carries a web link. Its button opens through the artist-links opener and
        // never through the app's browser.
        auto *moodBoard = fixture.prepRow(9)->findChild<QPushButton *>(QStringLiteral("openLink"));
        QVERIFY(moodBoard->isVisibleTo(&view));
        QCOMPARE(moodBoard->text(), QStringLiteral("Open Link"));
        moodBoard->click();
        QCOMPARE(fixture.artistLinks.opened,
                 QList<QUrl>{QUrl(QStringLiteral("http://boards.example.com/mara/night-drive"))});
        QVERIFY(fixture.app.browser.opened.isEmpty());

        // The notes sit behind a file: link: no button leads there.
        QVERIFY(
            !fixture.prepRow(11)->findChild<QPushButton *>(QStringLiteral("openLink"))->isVisibleTo(&view));
        QCOMPARE(fixture.artistLinks.opened.size(), 1);
    }

    void aPageNoBrowserTookIsSaidSoWhileTheSessionShows_data()
    {
        QTest::addColumn<bool>("artistLink");
        QTest::newRow("the session's page") << false;
        QTest::newRow("an artist's link") << true;
    }

    // Both openers are made to fail, so the alert must show the page that could not be opened, for
    // either route.
    void aPageNoBrowserTookIsSaidSoWhileTheSessionShows()
    {
        QFETCH(bool, artistLink);
        Fixture fixture(true);
        SessionFilesView &view = fixture.open();
        fixture.waitLoaded();
        fixture.app.browser.succeeds = false;
        fixture.artistLinks.succeeds = false;

        if (artistLink) {
            fixture.prepRow(9)->findChild<QPushButton *>(QStringLiteral("openLink"))->click();
        } else {
            fixture.button(QStringLiteral("web"))->click();
        }

        QPointer<BrowserFailureAlert> alert;
        QTRY_VERIFY((alert = view.findChild<BrowserFailureAlert *>()) && alert->isVisible());
        QCOMPARE(alert->page(), artistLink ? QUrl(QStringLiteral("http://boards.example.com/mara/night-drive"))
                                           : sessionWebURL(bookingID));
        // The address is the session's: it goes when the session is no longer shown.
        fixture.app.clock.advance(301);
        runSync(fixture.app.model->reloadState());
        QVERIFY(!view.canViewFiles());
        // Losing access removes the alert; the QPointer goes null once the alert is deleted.
        QTRY_VERIFY(!alert);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("dark");
        // Five states, each in light and dark, give ten rows.
        for (const char *state : {"loaded", "downloading", "locked", "error", "loading"}) {
            QTest::addRow("%s, light", state) << QString::fromLatin1(state) << false;
            QTest::addRow("%s, dark", state) << QString::fromLatin1(state) << true;
        }
    }

    // Each state as a user sees it, written out for people to look at.
    void screenshots()
    {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        Fixture fixture(state == QLatin1String("locked"));
        if (state == QLatin1String("locked")) {
            fixture.app.clock.advance(301);
            runSync(fixture.app.model->reloadState());
        } else if (state == QLatin1String("error")) {
            fixture.app.service.script(
                "GET", QStringLiteral("/api/mac/sessions/501/files"),
                ScriptedAnswer::reply(
                    503,
                    R"({"error":"The session files are unavailable right now. Try again in a moment."})"));
        }
        // For the loading state the fixture holds its loads, so the first one never finishes and
        // the loading view stays up for the picture.
        SessionFilesView &view = fixture.open(
            [] {}, state == QLatin1String("loading") ? Fixture::Gated::loads : Fixture::Gated::nothing);
        view.setPalette(dark ? darkPalette() : lightPalette());
        // Loaded and downloading show the full list of rows and so need the taller window.
        view.resize(850,
                    state == QLatin1String("loaded") || state == QLatin1String("downloading") ? 1180 : 620);
        if (state == QLatin1String("loaded") || state == QLatin1String("downloading")) {
            fixture.waitLoaded();
        } else if (state == QLatin1String("error")) {
            // The error state waits until the scripted 503 has set the browser's message.
            QTRY_VERIFY(view.browser().errorMessage());
        }
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Showing the window makes the app active, which refreshes.
        if (state == QLatin1String("loaded") || state == QLatin1String("downloading")) {
            fixture.waitLoaded();
        }
        if (state == QLatin1String("downloading")) {
            // Downloading prep item 7 opens the panels, and that is the state this row captures.
            view.download(fixture.prepItem(7));
            QVERIFY(fixture.panels.isOpen());
        }
        settle();
        // Checked before saving, so no picture is written of a layout with clipped text.
        verifyPlainAndUnclipped(view);
        saveScreenshot(view, QStringLiteral("session-files-") + state +
                                 (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
        // No load is left waiting when the test ends.
        for (const std::shared_ptr<HeldCall<SessionFilesResponse>> &load : fixture.gated.loads) {
            // Fails every held load, including any already answered, so no coroutine stays
            // suspended once the fixture is destroyed.
            load->fail(CancellationError());
        }
    }
};

// Uses the full widget application because the view and its sheets are real widgets.
QTEST_MAIN(TestSessionFilesView)
#include "TestSessionFilesView.moc"

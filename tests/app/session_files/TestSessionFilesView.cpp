#include "RecordingPreviewEngine.h"
#include "app/session_files/model/SessionAudioPreview.h"
#include "app/session_files/model/SessionFileBrowser.h"
#include "app/session_files/model/VelbrookClientSessionFiles.h"
#include "app/session_files/views/SessionFileRow.h"
#include "app/session_files/views/SessionFilesView.h"
#include "support/AppModelRig.h"
#include "support/PrivateBus.h"
#include "support/WidgetChecks.h"
#include "ui_kit/KitLook.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace velbrook;
using namespace velbrook::doubles;
using namespace velbrook::test;

namespace {

const QString email = QStringLiteral("ada@example.com");
constexpr qint64 bookingID = 501;

void settle()
{
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
    }
}

// Ada, Engineer 11, signed in and selected, with booking 501: two delivered files (the
// mix, then a stem) and prep item 7. The screen talks to the service double through the
// real client; the preview plays into a recording engine.
struct Fixture {
    AppModelRig app;
    VelbrookClientSessionFiles files{*app.client};
    ScenePhaseSource scenePhase;
    RecordingPreviewEngine *engine = nullptr;
    QString userId;
    QString mixId;
    QString stemId;
    std::unique_ptr<SessionFilesView> view;

    explicit Fixture(bool protectedAccount = false)
    {
        userId = app.world.seedEngineer(email, app.password, {11, QStringLiteral("Ada")});
        FakeVelbrookService::Booking booking = app.world.booking(bookingID, 11, QStringLiteral("Mara"));
        mixId = FakeVelbrookService::deliveredFileId(QStringLiteral("501/a/mix.wav"));
        stemId = FakeVelbrookService::deliveredFileId(QStringLiteral("501/a/stem.wav"));
        booking.files = {{mixId, QStringLiteral("mix.wav"), QStringLiteral("wav"), "RIFF the mix", {}, {},
                          QStringLiteral("501/a/mix.wav")},
                         {stemId, QStringLiteral("stem.wav"), QStringLiteral("wav"), "RIFF the stem", {}, {},
                          QStringLiteral("501/a/stem.wav")}};
        FakeVelbrookService::PrepItem prep;
        prep.id = 7;
        prep.name = QStringLiteral("beat.wav");
        prep.format = QStringLiteral("wav");
        prep.bytes = "RIFF the beat";
        booking.prep = {prep};
        app.service.addBooking(booking);
        app.signInThroughClient(email, protectedAccount);
        runSync(app.model->reloadState());
        settle();
    }

    ~Fixture()
    {
        view.reset();
        // Lets work the model still has in flight end before the doubles stop.
        QTRY_VERIFY(!app.model->isLoading());
        QTest::qWait(50);
    }

    SessionFilesView &open(std::function<void()> goBack = [] {})
    {
        SessionFilesView::Services services{files, files, files, app.browser};
        services.scenePhase = &scenePhase;
        services.clock = &app.clock;
        services.makeEngine = [this] {
            auto recording = std::make_unique<RecordingPreviewEngine>();
            engine = recording.get();
            return recording;
        };
        view = std::make_unique<SessionFilesView>(*app.model, SessionFilesDestination{userId, bookingID},
                                                  std::move(goBack), services);
        view->resize(760, 900);
        return *view;
    }

    int loads() const
    {
        return app.service.requests("GET", QStringLiteral("/api/mac/sessions/501/files")).size();
    }

    void waitLoaded() const { QTRY_VERIFY(view->browser().response() && !view->browser().isLoading()); }

    QStringList rowNames() const
    {
        QStringList names;
        for (const SessionFileRow *row : view->findChildren<SessionFileRow *>()) {
            names << row->file().name;
        }
        return names;
    }

    QString lockedText() const
    {
        const QLabel *label = view->findChild<QLabel *>(QStringLiteral("lockedLabel"));
        return label ? label->text() : QString();
    }

    // Plays the mix through the real link.
    void playMix()
    {
        runSync(view->preview().toggle(*view->browser().response()->files.begin(), userId, bookingID, files));
        QCOMPARE(view->preview().fileID(), mixId);
    }

    QToolButton *button(const QString &name) const { return view->findChild<QToolButton *>(name); }
};

} // namespace

class TestSessionFilesView : public QObject {
    Q_OBJECT

public:
    static void initMain() { prepareScreenshotLook(); }

private slots:
    void initTestCase()
    {
        applyScreenshotFont();
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
    }

    void openingLoadsOnceWithPrepAndShowsTheRows()
    {
        Fixture fixture;
        SessionFilesView &view = fixture.open();
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("loading")));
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
        QCOMPARE(fixture.button(QStringLiteral("web"))->accessibleName(), QStringLiteral("Open full session"));
        fixture.button(QStringLiteral("web"))->click();
        QCOMPARE(fixture.app.browser.opened, QList<QUrl>{sessionWebURL(bookingID)});

        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        verifyPlainAndUnclipped(view);
        saveScreenshot(view, QStringLiteral("session-files-loaded"));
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
        Fixture fixture(how == QLatin1String("locked"));
        if (how == QLatin1String("locked")) {
            fixture.app.clock.advance(301);
        } else {
            const StoredAccount other = plainAccount(QStringLiteral("other"), true, fixture.app.clock.now());
            fixture.app.store.mutate([&](CompanionState &state) { state.accounts.append(other); });
            runSync(fixture.app.model->reloadState());
            runSync(fixture.app.model->selectAccount(other));
        }
        runSync(fixture.app.model->reloadState());
        settle();

        SessionFilesView &view = fixture.open();
        QVERIFY(!view.canViewFiles());
        QCOMPARE(fixture.lockedText(), QStringLiteral("Unlock this account to view its session files."));
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("loading")));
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
        fixture.engine->take();
        view.requestDeletion(view.browser().response()->files.first());
        QPointer<QMessageBox> alert = view.findChild<QMessageBox *>(QStringLiteral("deletionAlert"));
        QVERIFY(alert && alert->isVisible());

        // Past the unlock window, then one poll of the model (a reload of its state).
        fixture.app.clock.advance(301);
        runSync(fixture.app.model->reloadState());
        QVERIFY(!view.canViewFiles());
        QTRY_VERIFY(!alert || !alert->isVisible());
        QVERIFY(!view.pendingDeletion());
        QCOMPARE(view.browser().response(), std::nullopt);
        QCOMPARE(view.preview().fileID(), std::nullopt);
        QVERIFY(fixture.engine->calls.contains(QStringLiteral("stop")));
        QVERIFY(fixture.rowNames().isEmpty());
        QCOMPARE(fixture.lockedText(), QStringLiteral("Unlock this account to view its session files."));
        QCOMPARE(fixture.loads(), 1);

        QVERIFY(runSync(fixture.app.model->unlock(*fixture.app.stored(fixture.userId), fixture.app.password)));
        QTRY_COMPARE(fixture.loads(), 2);
        fixture.waitLoaded();
        QTRY_COMPARE(fixture.rowNames().size(), 2);
    }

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
        UploadJob job = queuedJob(sameAccount ? fixture.userId : QStringLiteral("other"), fixture.app.clock.now());
        job.bookingID = booking;
        QueuedFile file;
        file.id = QUuid::createUuid();
        file.originalName = QStringLiteral("Final Mix.wav");
        job.files = {file};
        fixture.app.store.mutate([&](CompanionState &state) { state.jobs.prepend(job); });
        runSync(fixture.app.model->reloadState());
        settle();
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
        fixture.app.store.mutate([&](CompanionState &state) { state.jobs.first().artistName = QStringLiteral("B"); });
        runSync(fixture.app.model->reloadState());
        QTest::qWait(100);
        QCOMPARE(fixture.loads(), loads);
    }

    void confirmedDeletionStopsThePreviewDeletesAndReloadsWithoutTheFile()
    {
        Fixture fixture;
        SessionFilesView &view = fixture.open();
        fixture.waitLoaded();
        fixture.playMix();

        view.requestDeletion(view.browser().response()->files.first());
        auto *alert = view.findChild<QMessageBox *>(QStringLiteral("deletionAlert"));
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("Delete this file?"));
        QCOMPARE(alert->informativeText(),
                 QStringLiteral("“mix.wav” will be permanently removed from this session and will no longer be "
                                "available to the artist. This can’t be undone. The original file on your Mac will "
                                "stay unchanged."));
        QCOMPARE(alert->windowModality(), Qt::WindowModal);
        QPushButton *remove = nullptr;
        for (QAbstractButton *button : alert->buttons()) {
            if (button->text() == QLatin1String("Delete File")) {
                remove = qobject_cast<QPushButton *>(button);
            }
        }
        QVERIFY(remove);
        remove->click();
        QCOMPARE(view.preview().fileID(), std::nullopt);

        QTRY_COMPARE(fixture.app.service.requests("DELETE", QStringLiteral("/api/engineer/session-files")).size(), 1);
        QTRY_COMPARE(fixture.loads(), 2);
        QTRY_COMPARE(fixture.rowNames(), QStringList{QStringLiteral("stem.wav")});
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("deletionBanner")));
    }

    void cancellingTheAlertDeletesNothing()
    {
        Fixture fixture;
        SessionFilesView &view = fixture.open();
        fixture.waitLoaded();
        view.requestDeletion(view.browser().response()->files.first());
        auto *alert = view.findChild<QMessageBox *>(QStringLiteral("deletionAlert"));
        QVERIFY(alert->detailedText().isEmpty());
        alert->reject();
        QVERIFY(!view.pendingDeletion());
        QTest::qWait(100);
        QCOMPARE(fixture.app.service.requests("DELETE", QStringLiteral("/api/engineer/session-files")).size(), 0);
    }

    void aFailedDeletionShowsTheBannerAfterTheReloadUntilDismissed()
    {
        Fixture fixture;
        SessionFilesView &view = fixture.open();
        fixture.waitLoaded();
        fixture.app.service.script("DELETE", QStringLiteral("/api/engineer/session-files"), ScriptedAnswer::reply(500));
        view.confirmDeletion(view.browser().response()->files.first());
        QTRY_VERIFY(view.findChild<QWidget *>(QStringLiteral("deletionBanner")));
        QCOMPARE(fixture.loads(), 2);
        QCOMPARE(fixture.rowNames().size(), 2);
        view.findChild<QPushButton *>(QStringLiteral("dismiss"))->click();
        QCOMPARE(view.browser().deletionError(), std::nullopt);
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("deletionBanner")));
    }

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
        fixture.app.service.script("GET", QStringLiteral("/api/mac/sessions/501/files"), ScriptedAnswer::reply(503));
        SessionFilesView &view = fixture.open();
        QTRY_VERIFY(view.findChild<QWidget *>(QStringLiteral("loadError")));
        QVERIFY(!view.findChild<QLabel *>(QStringLiteral("errorMessage"))->text().isEmpty());
        view.findChild<QPushButton *>(QStringLiteral("tryAgain"))->click();
        QTRY_COMPARE(fixture.loads(), 2);
        fixture.waitLoaded();
        QTRY_COMPARE(fixture.rowNames().size(), 2);
    }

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
        QVERIFY(!fixture.button(QStringLiteral("refresh"))->isEnabled()); // the first load runs
        fixture.waitLoaded();
        QVERIFY(fixture.button(QStringLiteral("refresh"))->isEnabled());

        fixture.open(nullptr);
        QVERIFY(!fixture.view->findChild<QPushButton *>(QStringLiteral("back")));
        QVERIFY(fixture.button(QStringLiteral("refresh")));
    }
};

QTEST_MAIN(TestSessionFilesView)
#include "TestSessionFilesView.moc"

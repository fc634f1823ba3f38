/*
 * Tests the menu-bar queue panel: the status line derived from job statuses, which stored jobs
 * become rows and in what order, row reuse when the stored list changes, the empty state, one
 * state-file read per showing, and label layout in both palettes. The helpers build UploadJob
 * values with one QueuedFile per progress value and write them into the rig's store, reloading the
 * model. They then read the visible QueueJobRow widgets back by object name. initTestCase fails
 * every test when the private bus is missing.
 */
#include "app/desktop/MenuBarQueueView.h"
#include "app/desktop/QueueJobRow.h"
#include "support/AppModelRig.h"
#include "support/PrivateBus.h"
#include "support/UnevenDigitsFont.h"
#include "ui_kit/ActivitySpinner.h"
#include "ui_kit/ElidedLabel.h"
#include "ui_kit/KitLook.h"
#include "ui_kit/SymbolLabel.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace velbrook;
using namespace velbrook::test;

namespace {

QueuedFile fileAt(double progress)
{
    QueuedFile file;
    file.id = QUuid::createUuid();
    file.originalName = QStringLiteral("Final Mix.wav");
    file.stagedRelativePath = QStringLiteral("job/file-Final_Mix.wav");
    file.size = 1000;
    file.progress = progress;
    return file;
}

// Starts from queuedJob with the given status and time, then derives the session label from the
// artist, e.g. "Mara" gives "Mara · Mix session". Each progress value adds one file, so an empty
// list gives a job with no files.
UploadJob job(const QString &artist, UploadJobStatus status, const QList<double> &progress,
              const QDateTime &createdAt)
{
    UploadJob result = queuedJob(QStringLiteral("ada"), createdAt, status);
    result.artistName = artist;
    result.sessionLabel = artist + QStringLiteral(" · Mix session");
    for (const double value : progress) {
        result.files.append(fileAt(value));
    }
    return result;
}

// The rows as shown, top to bottom.
QList<QueueJobRow *> rows(const MenuBarQueueView &view)
{
    QList<QueueJobRow *> shown;
    // findChildren may also return rows the view keeps hidden, and its order is not display order,
    // so rows are filtered by visibility here and sorted by y below.
    for (QueueJobRow *row : view.findChildren<QueueJobRow *>()) {
        if (row->isVisibleTo(&view)) {
            shown.append(row);
        }
    }
    std::sort(shown.begin(), shown.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    return shown;
}

QString artist(const QueueJobRow *row)
{
    return row->findChild<ElidedLabel *>(QStringLiteral("artistName"))->text();
}

QString icon(const QueueJobRow *row)
{
    return row->findChild<SymbolLabel *>(QStringLiteral("jobIcon"))->name();
}

QString percentText(const QueueJobRow *row)
{
    return row->findChild<QLabel *>(QStringLiteral("progressPercent"))->text();
}

// Jobs written by another process (the share tool), then read by the model.
void storeJobs(AppModelRig &rig, const QList<UploadJob> &jobs)
{
    // Only the store changes here; the model sees the jobs after the reload below, which runs to
    // completion before the test continues.
    rig.store.mutate([&](CompanionState &state) { state.jobs = jobs; });
    runSync(rig.model->reloadState());
}

} // namespace

class TestMenuBarQueue : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain before the application object exists, so the look is set before
    // any widget is built.
    static void initMain() { prepareScreenshotLook(); }

private slots:
    void initTestCase()
    {
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
        applyScreenshotFont();
    }

    // Queued and uploading jobs count as active, failed and delivered do not. One active job takes
    // the singular, and with none the line falls back to the extension-ready text.
    void statusLineCountsQueuedAndUploadingJobs_data()
    {
        QTest::addColumn<QList<UploadJobStatus>>("statuses");
        QTest::addColumn<QString>("line");
        using S = UploadJobStatus;
        QTest::newRow("none") << QList<S>{} << "Finder extension ready";
        QTest::newRow("one queued") << QList<S>{S::queued} << "1 active delivery";
        QTest::newRow("one uploading") << QList<S>{S::uploading} << "1 active delivery";
        QTest::newRow("queued, uploading, failed, delivered")
            << QList<S>{S::queued, S::queued, S::uploading, S::failed, S::delivered} << "3 active deliveries";
        QTest::newRow("failed only") << QList<S>{S::failed} << "Finder extension ready";
        QTest::newRow("delivered only") << QList<S>{S::delivered, S::delivered} << "Finder extension ready";
    }

    void statusLineCountsQueuedAndUploadingJobs()
    {
        QFETCH(QList<UploadJobStatus>, statuses);
        QFETCH(QString, line);
        QList<UploadJob> jobs;
        for (const UploadJobStatus status : statuses) {
            jobs.append(queuedJob(QStringLiteral("ada"), QDateTime::currentDateTimeUtc(), status));
        }
        QCOMPARE(MenuBarQueueView::statusLine(jobs), line);
    }

    // Of five stored jobs only three rows show, yet the status line counts all of them: Mara
    // uploading plus Theo and Lena queued gives 3.
    void showsTheFirstThreeJobsInStoredOrder()
    {
        AppModelRig rig;
        const QDateTime now = rig.clock.now();
        storeJobs(rig,
                  {job(QStringLiteral("Mara"), UploadJobStatus::uploading, {0.999}, now),
                   job(QStringLiteral("Jonah"), UploadJobStatus::delivered, {1.0, 1.0}, now.addSecs(-60)),
                   job(QStringLiteral("Iris"), UploadJobStatus::failed, {}, now.addSecs(-120)),
                   job(QStringLiteral("Theo"), UploadJobStatus::queued, {0.5}, now.addSecs(-180)),
                   job(QStringLiteral("Lena"), UploadJobStatus::queued, {0.2}, now.addSecs(-240))});
        MenuBarQueueView view(*rig.model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("statusLine"))->text(), "3 active deliveries");
        QList<QueueJobRow *> shown = rows(view);
        QCOMPARE(shown.size(), 3);
        QCOMPARE(artist(shown[0]), "Mara");
        QCOMPARE(artist(shown[1]), "Jonah");
        QCOMPARE(artist(shown[2]), "Iris");
        QCOMPARE(icon(shown[0]), "arrow.up.circle");
        QCOMPARE(icon(shown[1]), "checkmark.circle.fill");
        // A failed job shows the same upload icon as an uploading one.
        QCOMPARE(icon(shown[2]), "arrow.up.circle");
        QCOMPARE(percentText(shown[0]), "99%");
        QCOMPARE(percentText(shown[1]), "100%");
        // Iris has no files, so her job reads 0% rather than failing to compute a percentage.
        QCOMPARE(percentText(shown[2]), "0%");
        QVERIFY(!view.findChild<QLabel *>(QStringLiteral("emptyQueueText"))->isVisible());

        // A newer job pushes the oldest shown one out; the rows still shown keep their widgets.
        QueueJobRow *mara = shown[0];
        // Reading back from the store keeps the five jobs already written; prepending makes Noor
        // the newest and first.
        QList<UploadJob> jobs = rig.store.loadState().jobs;
        // 0.29 is 0.28999… in binary: still 29%.
        jobs.prepend(job(QStringLiteral("Noor"), UploadJobStatus::queued, {0.29}, now.addSecs(60)));
        storeJobs(rig, jobs);
        // QTRY because the view may apply the reloaded state after storeJobs returns.
        QTRY_COMPARE(rows(view).size(), 3);
        shown = rows(view);
        QCOMPARE(artist(shown[0]), "Noor");
        QCOMPARE(percentText(shown[0]), "29%");
        QCOMPARE(artist(shown[1]), "Mara");
        QCOMPARE(artist(shown[2]), "Jonah");
        // Mara's row is the same widget object, so rows still shown are reused, not rebuilt.
        QCOMPARE(shown[1], mara);
        // Exactly three rows exist, so Iris's pushed-out row was deleted, not kept hidden. Active
        // count becomes 4: Noor, Mara, Theo, Lena.
        QCOMPARE(view.findChildren<QueueJobRow *>().size(), 3);
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("statusLine"))->text(), "4 active deliveries");
    }

    // The percentage counts in place without moving the names beside it, also where the
    // desktop font's digits differ in width.
    void percentageDigitsShareOneWidth()
    {
        const QFont desktop = QApplication::font();
        // The row below is built after the font swap so its label starts from the uneven font; the
        // scope guard restores the desktop font even when QVERIFY returns early.
        QApplication::setFont(unevenDigitsFont(13));
        auto restore = qScopeGuard([&desktop] { QApplication::setFont(desktop); });
        const QueueJobRow row;
        QVERIFY(digitsShareOneWidth(row.findChild<QLabel *>(QStringLiteral("progressPercent"))->font()));
    }

    // A fresh rig stores no jobs, so no row widget is built at all and the spinner stays hidden.
    void anEmptyQueueShowsOnlyItsText()
    {
        AppModelRig rig;
        MenuBarQueueView view(*rig.model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.findChildren<QueueJobRow *>().isEmpty());
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("jobList"))->isVisible());
        const auto *empty = view.findChild<QLabel *>(QStringLiteral("emptyQueueText"));
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), "Share a file from Finder to start a session delivery.");
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("statusLine"))->text(), "Finder extension ready");
        QVERIFY(!view.findChild<ActivitySpinner *>(QStringLiteral("activitySpinner"))->isVisible());
    }

    void eachShowingReadsTheStateFileOnce()
    {
        AppModelRig rig;
        MenuBarQueueView view(*rig.model);
        // The spy counts model reloads; the store is changed below without one, as another process
        // would.
        QSignalSpy reloaded(rig.model.get(), &AppModel::stateReloaded);
        // Queued by the share tool while the panel was closed.
        rig.store.mutate([&](CompanionState &state) {
            state.jobs.prepend(job(QStringLiteral("Mara"), UploadJobStatus::queued, {}, rig.clock.now()));
        });
        view.show();
        // Showing alone triggers exactly one reload, and the new row proves it read the changed
        // file.
        QCOMPARE(reloaded.size(), 1);
        QCOMPARE(rows(view).size(), 1);
        view.hide();
        view.show();
        // Hiding and showing again reads the file once more, not zero or two times.
        QCOMPARE(reloaded.size(), 2);
    }

    void screenshots()
    {
        AppModelRig rig;
        const QDateTime now = rig.clock.now();
        storeJobs(rig,
                  {job(QStringLiteral("Mara Quinn"), UploadJobStatus::uploading, {0.42, 0.1}, now),
                   job(QStringLiteral("Jonah & the <b>Whales</b>"), UploadJobStatus::delivered, {1.0}, now),
                   job(QStringLiteral("Iris Vandenberghe-Okonkwo and the Late Night Orchestra"),
                       UploadJobStatus::failed, {0.3}, now)});
        MenuBarQueueView view(*rig.model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QList<QueueJobRow *> shown = rows(view);
        QCOMPARE(artist(shown[1]), "Jonah & the <b>Whales</b>");
        // Both palettes are checked because a palette change can re-lay out the labels; a
        // single-line visible label narrower than its size hint would be clipped, and the failure
        // message names its text.
        for (const QPalette &palette : {lightPalette(), darkPalette()}) {
            view.setPalette(palette);
            QCoreApplication::processEvents();
            for (const QLabel *label : view.findChildren<QLabel *>()) {
                QCOMPARE(label->textFormat(), Qt::PlainText);
                if (label->isVisible() && !label->wordWrap()) {
                    QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
                }
            }
        }
        // The long name is shortened in the middle and keeps its whole text as its tooltip.
        const auto *longName = shown[2]->findChild<ElidedLabel *>(QStringLiteral("artistName"));
        // The long name does not fit, so its shown text carries an ellipsis while text() keeps the
        // full name.
        QVERIFY(longName->displayedText().contains(u'…'));
        QCOMPARE(longName->toolTip(), longName->text());

        view.setPalette(lightPalette());
        saveScreenshot(view, QStringLiteral("queue-panel-light"));
        view.setPalette(darkPalette());
        saveScreenshot(view, QStringLiteral("queue-panel-dark"));

        AppModelRig emptyRig;
        MenuBarQueueView empty(*emptyRig.model);
        empty.setPalette(lightPalette());
        empty.show();
        QVERIFY(QTest::qWaitForWindowExposed(&empty));
        const auto *text = empty.findChild<QLabel *>(QStringLiteral("emptyQueueText"));
        // The empty text wraps, so its height must cover what heightForWidth needs at its actual
        // width, or the last line would be cut.
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
        saveScreenshot(empty, QStringLiteral("queue-panel-empty"));
    }
};

QTEST_MAIN(TestMenuBarQueue)
#include "TestMenuBarQueue.moc"

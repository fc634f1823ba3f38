/*
 * Qt Test cases for the Deliveries screen and the components around it, at three levels.
 * DeliveryRowPresentation::make is checked as a pure mapping from a job, the selected account and
 * the lock state to the texts and flags a row shows. DeliveriesView is checked on a live AppModel
 * driven through AppModelRig: jobs are written with rig.store.mutate, the model picks them up
 * through runSync(reloadState()), and QTRY macros wait for the rows to follow. Session rows,
 * session buttons, headings, the empty card and the Finder badge are built alone in small windows.
 * Most layout cases also save light and dark screenshots.
 */
#include "support/AppModelRig.h"
#include "support/PrivateBus.h"
#include "ui_kit/KitLook.h"

#include "ui_kit/ActivitySpinner.h"
#include "app/views/components/EmptyStateCard.h"
#include "app/views/components/FinderReadyBadge.h"
#include "app/views/components/SectionHeading.h"
#include "app/views/components/SessionRow.h"
#include "app/views/components/SessionRowButton.h"
#include "app/views/deliveries/DeliveriesView.h"
#include "app/views/deliveries/DeliveryRowList.h"
#include "ui_kit/ElidedLabel.h"
#include "ui_kit/StatusPill.h"
#include "ui_kit/SymbolIcon.h"
#include "ui_kit/SymbolLabel.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <limits>

using namespace velbrook;
using namespace velbrook::test;

// Registering these types lets them be QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(velbrook::UploadJob)
Q_DECLARE_METATYPE(velbrook::PaletteColor)
Q_DECLARE_METATYPE(velbrook::EligibleSession::Status)

namespace {

// One fixed sign-in address and a fixed UTC creation time keep every built job and account
// identical from run to run.
const QString email = QStringLiteral("a@example.com");
const QDateTime created(QDate(2026, 3, 14), QTime(11, 0), Qt::UTC);

// Each file is 1,000,000 bytes, so a progress fraction maps straight to the byte texts in the
// tables: 0.29 gives "290 KB of 1 MB sent".
QueuedFile fileOf(QueuedFileStatus status, double progress = 0,
                  const QString &name = QStringLiteral("Final Mix.wav"))
{
    QueuedFile file;
    // A fresh id on each call keeps two files in one job distinct, even when they share a name.
    file.id = QUuid::createUuid();
    file.originalName = name;
    // The staged path is relative and sits under a "job/" folder, like the paths that stageJob
    // produces.
    file.stagedRelativePath = QStringLiteral("job/") + name;
    file.size = 1'000'000;
    file.status = status;
    file.progress = progress;
    return file;
}

// The default account "ada" matches the account that plainAccount builds in the session-files
// case, so the same-owner rows agree without extra setup.
UploadJob jobOf(UploadJobStatus status, QList<QueuedFile> files,
                const QString &accountID = QStringLiteral("ada"))
{
    UploadJob job = queuedJob(accountID, created, status);
    job.artistName = QStringLiteral("Mara Lane");
    job.sessionLabel = QStringLiteral("Vocal session · Mixing");
    // The caller's list becomes the job's files in the given order; the presenter treats that
    // order as the order in which files are sent.
    job.files = std::move(files);
    return job;
}

// It takes the job by value and returns the changed copy, so it can wrap a jobOf call inside a
// table row.
UploadJob withError(UploadJob job, const QString &message)
{
    job.errorMessage = message;
    return job;
}

// Same by-value pattern as withError: only the hold flag changes.
UploadJob held(UploadJob job)
{
    job.heldForPayment = true;
    return job;
}

// The prep counts and file count are the source of the expected attachment line "2 beats · 1
// reference track · 3 delivered files". No item appears for the zero count.
EligibleSession sessionOf(EligibleSession::Status status)
{
    EligibleSession session;
    session.id = 501;
    session.artistName = QStringLiteral("Mara Lane");
    session.studioName = QStringLiteral("North Room");
    session.roomName = QStringLiteral("Studio A");
    session.service = QStringLiteral("Mixing");
    session.sessionDate = QStringLiteral("2026-03-14");
    session.startTime = QStringLiteral("12:00");
    session.status = status;
    session.prepCounts = EligibleSession::PrepCounts{2, 1, 0};
    session.fileCount = 3;
    return session;
}

// Wrapped labels as tall as their text needs, single lines as wide: nothing cut short.
void verifyNothingClipped(const QWidget &widget)
{
    // Only labels visible relative to the checked widget are measured, because hidden children
    // keep geometry that was never laid out.
    for (const QLabel *label : widget.findChildren<QLabel *>()) {
        if (!label->isVisibleTo(&widget)) {
            continue;
        }
        // Every visible label must be plain text. Rich text would make the size comparisons below
        // measure markup rather than the shown words.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        if (label->wordWrap()) {
            // A wrapping label passes when its height covers heightForWidth at its current width,
            // which means no wrapped line falls off the bottom.
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        } else {
            // A single-line label must be at least as wide as its size hint, or its text would be
            // cut at the right.
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
    }
    // Visible buttons get the same width rule, so their captions are never clipped.
    for (const QPushButton *button : widget.findChildren<QPushButton *>()) {
        if (button->isVisibleTo(&widget)) {
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
    }
}

// findChild searches all descendants by object name. On a miss, qFatal stops the whole run instead
// of returning null, so callers dereference the result directly and a renamed widget fails loudly
// with "no <name>".
template <typename T> T *child(const QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found) {
        qFatal("no %s", name);
    }
    return found;
}

// An Engineer signed in and selected, unlocked for 300 s (or for good without
// `protectedAccount`), with `jobs` in the state file.
QString signedInWithJobs(AppModelRig &rig, QList<UploadJob> jobs, bool protectedAccount = false)
{
    // Creates the Engineer and returns its account id. Every job is then tied to this id.
    const QString user = rig.addEngineerUser(email, 11);
    rig.signInThroughClient(email, protectedAccount);
    // Rewriting accountID to the new user makes each row belong to the signed-in account, which is
    // why the session-files button shows in the model-driven cases.
    for (UploadJob &job : jobs) {
        job.accountID = user;
    }
    // Jobs enter through the store, not the model, so the reload that follows is what the view
    // actually observes.
    rig.store.mutate([&](CompanionState &state) { state.jobs = jobs; });
    runSync(rig.model->reloadState());
    return user;
}

// The view in a window of a desktop's size, shown.
struct ShownView {
    // The view is a plain member, so it lives exactly as long as the helper.
    DeliveriesView view;

    // The open callback records each job it receives into the caller's list. A null pointer means
    // the case does not care which jobs are opened.
    explicit ShownView(AppModel &model, QList<UploadJob> *opened = nullptr)
        : view(model, [opened](const UploadJob &job) {
              if (opened) {
                  opened->append(job);
              }
          })
    {
        // Every shown view starts light at 820 by 900, so screenshots and clipping checks see one
        // fixed desktop-like size.
        view.setPalette(lightPalette());
        view.resize(820, 900);
        view.show();
        // Row geometry is only real after the window is exposed. QVERIFY cannot end a test from a
        // constructor, so a failed expose aborts the run.
        if (!QTest::qWaitForWindowExposed(&view)) {
            qFatal("the view did not show");
        }
    }

    // The rows come back in the list's display order, which the ordering checks compare against
    // job order.
    QList<DeliveryRow *> rows() const { return view.rowList()->rows(); }
};

} // namespace

// Slot names read as the behaviour each case requires. Each *_data slot fills the table that its
// same-named case reads row by row.
class TestDeliveriesViews : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain before the application object exists, which is where the
    // screenshot look must be set.
    static void initMain() { prepareScreenshotLook(); }

private slots:
    void initTestCase()
    {
        // Model-driven cases need the private bus, so its absence fails the whole run at once with
        // privateBusMissing.
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
        // A fixed font keeps the text measurements and screenshots stable across machines.
        applyScreenshotFont();
    }

    // --- The delivery row's presenter -------------------------------------------------------

    void presentsEachStateOfAJob_data()
    {
        QTest::addColumn<UploadJob>("job");
        QTest::addColumn<QString>("title");
        // An empty expected line means the row shows no progress block at all. The case checks
        // showsProgress against exactly that.
        QTest::addColumn<QString>("line"); // "" = no progress block
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<bool>("indeterminate");
        QTest::addColumn<double>("bar");

        using S = QueuedFileStatus;
        using J = UploadJobStatus;
        // The expected texts are given as C strings and are streamed into the QString columns,
        // which keeps each table row on one line.
        const auto row = [](const char *name, const UploadJob &job, const char *title, const char *line,
                            const char *percent, const char *bytes, bool indeterminate, double bar) {
            QTest::newRow(name) << job << title << line << percent << bytes << indeterminate << bar;
        };
        // A job with no files still shows a progress block reading "Finishing delivery…", with no
        // percent, no bytes and a bar at 0, whether it is queued or uploading.
        row("no files, queued", jobOf(J::queued, {}), "QUEUED", "Finishing delivery…", "", "", false, 0);
        row("no files, uploading", jobOf(J::uploading, {}), "UPLOADING", "Finishing delivery…", "", "", false,
            0);
        row("waiting", jobOf(J::queued, {fileOf(S::queued)}), "QUEUED", "Waiting to send Final Mix.wav", "",
            "", false, 0);
        // 0.999 must read 99% and "999 KB", not round up to 100%. A full percentage is only shown
        // at exactly 1.0.
        row("0.999", jobOf(J::uploading, {fileOf(S::uploading, 0.999)}), "UPLOADING",
            "Uploading Final Mix.wav", "99%", "999 KB of 1 MB sent", false, 0.999);
        // At 1.0 the line turns to "Finishing upload…" and the bytes show the size on both sides.
        row("1.0: the size twice", jobOf(J::uploading, {fileOf(S::uploading, 1.0)}), "UPLOADING",
            "Finishing upload…", "100%", "1 MB of 1 MB sent", false, 1);
        // In binary floating point, 0.29 × 100 is 28.999…, so plain truncation would print 28. The
        // presenter must print 29 while still printing 99 for 0.999.
        row("0.29 is 29, not 28", jobOf(J::uploading, {fileOf(S::uploading, 0.29)}), "UPLOADING",
            "Uploading Final Mix.wav", "29%", "290 KB of 1 MB sent", false, 0.29);
        // Out-of-range progress is clamped: -0.4 shows 0%, zero bytes and an empty bar.
        row("negative", jobOf(J::uploading, {fileOf(S::uploading, -0.4)}), "UPLOADING",
            "Uploading Final Mix.wav", "0%", "0 bytes of 1 MB sent", false, 0);
        // NaN is handled like the negative case and shows 0% and an empty bar rather than
        // propagating into the texts.
        row("not a number",
            jobOf(J::uploading, {fileOf(S::uploading, std::numeric_limits<double>::quiet_NaN())}),
            "UPLOADING", "Uploading Final Mix.wav", "0%", "0 bytes of 1 MB sent", false, 0);
        // The title follows the current file rather than the job: an uploading job whose file is
        // preparing shows PREPARING with a spinner and no figures.
        row("preparing", jobOf(J::uploading, {fileOf(S::preparing)}), "PREPARING", "Preparing Final Mix.wav…",
            "", "", true, 0);
        // A confirming file shows FINALIZING, indeterminate, with the bar full at 1.
        row("confirming", jobOf(J::uploading, {fileOf(S::confirming, 1.0)}), "FINALIZING",
            "Attaching Final Mix.wav to the session…", "", "", true, 1);
        // The current file is the first one not delivered (b.wav): its 50% and 500 KB are shown.
        // The bar averages over all files: (1.0 + 0.5) / 2 = 0.75.
        row("the first file not delivered is current",
            jobOf(J::uploading, {fileOf(S::delivered, 1.0, QStringLiteral("a.wav")),
                                 fileOf(S::uploading, 0.5, QStringLiteral("b.wav"))}),
            "UPLOADING", "Uploading b.wav", "50%", "500 KB of 1 MB sent", false, 0.75);
        // A failed first file in a queued job reads "Upload paused". The bar still averages: (0.3
        // + 0) / 2 = 0.15.
        row("queued with a failed first file", jobOf(J::queued, {fileOf(S::failed, 0.3), fileOf(S::queued)}),
            "QUEUED", "Upload paused", "", "", false, 0.15);
        // Finished jobs show no progress block. A failed job is titled "NEEDS ATTENTION" rather
        // than by its status name.
        row("delivered", jobOf(J::delivered, {fileOf(S::delivered, 1.0)}), "DELIVERED", "", "", "", false, 0);
        row("failed", jobOf(J::failed, {fileOf(S::failed, 0.2)}), "NEEDS ATTENTION", "", "", "", false, 0);
    }

    void presentsEachStateOfAJob()
    {
        QFETCH(UploadJob, job);
        QFETCH(QString, title);
        QFETCH(QString, line);
        QFETCH(QString, percent);
        QFETCH(QString, bytes);
        QFETCH(bool, indeterminate);
        QFETCH(double, bar);

        // No account selected and not locked: only the job shapes the result here.
        const DeliveryRowPresentation shown = DeliveryRowPresentation::make(job, std::nullopt, false);
        QCOMPARE(shown.statusTitle, title);
        QCOMPARE(shown.showsProgress, !line.isEmpty());
        QCOMPARE(shown.progressLine, line);
        // An absent optional text compares as the empty string, matching the "" cells in the
        // table.
        QCOMPARE(shown.percentage.value_or(QString()), percent);
        QCOMPARE(shown.bytesLine.value_or(QString()), bytes);
        QCOMPARE(shown.indeterminate, indeterminate);
        // The bar is only compared when shown. The tolerance absorbs floating-point averaging such
        // as 0.75 and 0.15.
        if (shown.showsProgress) {
            QVERIFY(qAbs(shown.barValue - bar) < 1e-9);
        }
        // None of these rows sets a hold or an error, so neither section may appear.
        QVERIFY(!shown.showsHold);
        QVERIFY(!shown.failure);
    }

    // The count includes every file, delivered or not, and zero takes the plural "0 files".
    void captionCountsEveryFile_data()
    {
        QTest::addColumn<UploadJob>("job");
        QTest::addColumn<QString>("caption");
        const QueuedFile done = fileOf(QueuedFileStatus::delivered, 1.0);
        QTest::newRow("none") << jobOf(UploadJobStatus::queued, {}) << "0 files · North Room";
        QTest::newRow("one") << jobOf(UploadJobStatus::delivered, {done}) << "1 file · North Room";
        QTest::newRow("two, delivered or not")
            << jobOf(UploadJobStatus::uploading, {done, fileOf(QueuedFileStatus::queued)})
            << "2 files · North Room";
    }

    void captionCountsEveryFile()
    {
        QFETCH(UploadJob, job);
        QFETCH(QString, caption);
        // Only the caption is checked here. The text after the dot is the same in every row.
        QCOMPARE(DeliveryRowPresentation::make(job, std::nullopt, false).caption, caption);
    }

    void statusBadgeFollowsTheJob_data()
    {
        // The status travels as an int and is cast back at use, because UploadJobStatus is not
        // registered as a metatype above.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<PaletteColor>("color");
        QTest::newRow("queued") << int(UploadJobStatus::queued) << "clock" << PaletteColor::secondaryText;
        QTest::newRow("uploading") << int(UploadJobStatus::uploading) << "arrow.up" << PaletteColor::accent;
        QTest::newRow("delivered") << int(UploadJobStatus::delivered) << "checkmark" << PaletteColor::success;
        QTest::newRow("failed") << int(UploadJobStatus::failed) << "exclamationmark" << PaletteColor::danger;
    }

    void statusBadgeFollowsTheJob()
    {
        QFETCH(int, status);
        QFETCH(QString, symbol);
        QFETCH(PaletteColor, color);
        const DeliveryRowPresentation shown =
            DeliveryRowPresentation::make(jobOf(UploadJobStatus(status), {}), std::nullopt, false);
        QCOMPARE(shown.statusSymbol, symbol);
        QCOMPARE(shown.statusColor, color);
        // Every symbol the presenter names must exist in the icon set, or the badge would draw
        // nothing.
        QVERIFY(SymbolIcon::exists(symbol));
    }

    // The hold flag and the error message each show regardless of the job's status, and do not
    // hide each other.
    void holdAndFailureShowWhateverTheStatus_data()
    {
        QTest::addColumn<UploadJob>("job");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<bool>("failure");
        QTest::addColumn<bool>("progress");

        using J = UploadJobStatus;
        const QList<QueuedFile> done = {fileOf(QueuedFileStatus::delivered, 1.0)};
        QTest::newRow("delivered and held") << held(jobOf(J::delivered, done)) << true << false << false;
        QTest::newRow("failed with its message")
            << withError(jobOf(J::failed, {}), QStringLiteral("The upload could not be completed.")) << false
            << true << false;
        // An error during an upload keeps the progress block visible next to the failure.
        QTest::newRow("an error while uploading")
            << withError(jobOf(J::uploading, {fileOf(QueuedFileStatus::uploading, 0.4)}),
                         QStringLiteral("Lost."))
            << false << true << true;
        // Even an empty message counts as a failure once one is set, so the row still offers its
        // actions.
        QTest::newRow("an empty error on a delivered job")
            << withError(jobOf(J::delivered, done), QString()) << false << true << false;
    }

    void holdAndFailureShowWhateverTheStatus()
    {
        QFETCH(UploadJob, job);
        QFETCH(bool, hold);
        QFETCH(bool, failure);
        QFETCH(bool, progress);
        const DeliveryRowPresentation shown = DeliveryRowPresentation::make(job, std::nullopt, false);
        QCOMPARE(shown.showsHold, hold);
        QCOMPARE(shown.failure.has_value(), failure);
        // The failure text is passed through unchanged from the job's message, including the empty
        // one.
        QCOMPARE(shown.failure, job.errorMessage);
        QCOMPARE(shown.showsProgress, progress);
    }

    // The first row passes every condition. Each later row breaks exactly one, and any single
    // break hides the session-files button.
    void sessionFilesOnlyForTheOwningUnlockedEngineer_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("sameAccount");
        QTest::addColumn<bool>("engineer");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("shown");
        QTest::newRow("the owning unlocked Engineer") << true << true << true << false << true;
        QTest::newRow("no account selected") << false << true << true << false << false;
        QTest::newRow("another account's job") << true << false << true << false << false;
        QTest::newRow("no Engineer identity") << true << true << false << false << false;
        QTest::newRow("locked") << true << true << true << true << false;
    }

    void sessionFilesOnlyForTheOwningUnlockedEngineer()
    {
        QFETCH(bool, selected);
        QFETCH(bool, sameAccount);
        QFETCH(bool, engineer);
        QFETCH(bool, locked);
        QFETCH(bool, shown);
        // The account id is always "ada". The row's engineer flag decides whether it has an
        // Engineer identity.
        const StoredAccount account = plainAccount(QStringLiteral("ada"), engineer, created);
        const UploadJob job =
            jobOf(UploadJobStatus::delivered, {}, sameAccount ? QStringLiteral("ada") : QStringLiteral("bo"));
        // An unselected account is passed as nullopt, the same as in the presenter cases above.
        const std::optional<StoredAccount> selection = selected ? std::optional(account) : std::nullopt;
        QCOMPARE(DeliveryRowPresentation::make(job, selection, locked).showsSessionFiles, shown);
    }

    // --- The Deliveries screen on the model --------------------------------------------------

    void rowsShowTheirJobsInEveryStatus()
    {
        AppModelRig rig;
        using S = QueuedFileStatus;
        using J = UploadJobStatus;
        const QList<UploadJob> jobs = {
            jobOf(J::queued, {fileOf(S::queued)}),
            jobOf(J::uploading,
                  {fileOf(S::uploading, 0.42,
                          QStringLiteral(
                              "Mara Lane – Lead vocal comp, final approved take from the second evening "
                              "(no breaths, de-essed, printed through the bus) v12.wav"))}),
            jobOf(J::uploading, {fileOf(S::preparing)}),
            jobOf(J::uploading, {fileOf(S::confirming, 1.0)}),
            held(jobOf(J::delivered, {fileOf(S::delivered, 1.0), fileOf(S::delivered, 1.0)})),
            withError(
                jobOf(J::failed, {fileOf(S::failed, 0.2)}),
                QStringLiteral("The upload could not be completed. Check your connection and try again.")),
        };
        signedInWithJobs(rig, jobs);
        QList<UploadJob> opened;
        ShownView shown(*rig.model, &opened);
        QCOMPARE(shown.view.windowTitle(), QStringLiteral("Deliveries"));
        QVERIFY(!shown.view.emptyCard()->isVisible());
        const SectionHeading *heading = shown.view.findChild<SectionHeading *>();
        QCOMPARE(heading->title(), QStringLiteral("Upload queue"));
        QCOMPARE(heading->detail(),
                 QStringLiteral("Transfers continue while this window is closed. Interrupted "
                                "uploads resume from their last confirmed chunk."));

        // Screenshot names, in the same order as the jobs, one per status shape.
        const QStringList names = {"queued", "uploading", "preparing", "finalizing", "delivered", "failed"};
        // The view fills its list from the model's state, so the count is polled until it matches.
        QTRY_COMPARE(shown.rows().size(), jobs.size());
        for (int index = 0; index < jobs.size(); ++index) {
            DeliveryRow *row = shown.rows()[index];
            // Row order must follow job order in the state.
            QCOMPARE(row->job().id, jobs[index].id);
            const DeliveryRowPresentation &p = row->presentation();
            // Each widget's visibility is checked against the row's own presentation, so the view
            // and the presenter cannot disagree.
            QCOMPARE(child<StatusPill>(row, "deliveryStatus")->title(), p.statusTitle);
            QCOMPARE(child<QWidget>(row, "deliveryProgress")->isVisible(), p.showsProgress);
            QCOMPARE(child<QLabel>(row, "deliveryPercentage")->isVisible(), p.percentage.has_value());
            QCOMPARE(child<QLabel>(row, "deliveryBytes")->isVisible(), p.bytesLine.has_value());
            // The bar shows only for determinate progress. The spinner takes its place for
            // indeterminate progress.
            QCOMPARE(child<QProgressBar>(row, "deliveryProgressBar")->isVisible(),
                     p.showsProgress && !p.indeterminate);
            QCOMPARE(child<ActivitySpinner>(row, "deliverySpinner")->isTurning(), p.indeterminate);
            QCOMPARE(child<QWidget>(row, "deliveryHold")->isVisible(), p.showsHold);
            QCOMPARE(child<QWidget>(row, "deliveryFailureActions")->isVisible(), p.failure.has_value());
            // Every row shows the button, because signedInWithJobs gives each job to the signed-in
            // Engineer and the account is never locked.
            QVERIFY(child<QPushButton>(row, "deliverySessionFiles")->isVisible());
            verifyNothingClipped(*row);
            saveScreenshot(*row, QStringLiteral("delivery-row-") + names[index]);
        }

        // The long name is shortened in the middle, and whole in its tooltip.
        const auto *line = child<ElidedLabel>(shown.rows()[1], "deliveryProgressLine");
        // U+2026 is the ellipsis that marks the cut text.
        QVERIFY(line->displayedText().contains(QChar(0x2026)));
        // Middle elision keeps the end of the name, so the version suffix stays readable.
        QVERIFY(line->displayedText().endsWith(QStringLiteral("v12.wav")));
        // The tooltip carries the full, unshortened line.
        QCOMPARE(line->toolTip(), shown.rows()[1]->presentation().progressLine);

        saveScreenshot(shown.view, QStringLiteral("deliveries-light"));
        // The same rows are redrawn under the dark palette for the second picture.
        shown.view.setPalette(darkPalette());
        saveScreenshot(shown.view, QStringLiteral("deliveries-dark"));

        // Row 4 is the held delivered job. Its click must reach the open callback exactly once,
        // with that job.
        QTest::mouseClick(child<QPushButton>(shown.rows()[4], "deliverySessionFiles"), Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].id, jobs[4].id);
    }

    void noAccountOrALockedOneShowsTheClearQueue()
    {
        AppModelRig rig;
        // Started with no account signed in, the view must show the empty card.
        runSync(rig.model->start());
        ShownView shown(*rig.model);
        const EmptyStateCard *empty = shown.view.emptyCard();
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->title(), QStringLiteral("The queue is clear"));
        QCOMPARE(
            empty->detail(),
            QStringLiteral("Share a supported file from Finder and choose an eligible session to start a "
                           "delivery."));
        QCOMPARE(empty->icon(), QStringLiteral("tray"));
        saveScreenshot(shown.view, QStringLiteral("deliveries-empty"));

        // A protected account is unlocked for the limited window, so time alone can lock it again.
        signedInWithJobs(rig, {jobOf(UploadJobStatus::queued, {fileOf(QueuedFileStatus::queued)})}, true);
        QTRY_COMPARE(shown.rows().size(), 1);
        QVERIFY(!empty->isVisible());

        // The unlock runs out with time alone: one poll later the list is gone.
        QSignalSpy polled(rig.model.get(), &AppModel::stateReloaded);
        // Advancing exactly one unlock window expires the unlock. The next poll reloads and hides
        // the rows.
        rig.clock.advance(StoredAccount::unlockWindowSeconds);
        QVERIFY(polled.wait());
        QVERIFY(empty->isVisible());
        QVERIFY(!shown.view.rowList()->isVisible());
        // Locking only hides the jobs. The stored state still holds the one job.
        QCOMPARE(rig.store.loadState().jobs.size(), 1);
    }

    void retryBringsTheProgressBack()
    {
        AppModelRig rig;
        const QString user = rig.addEngineerUser(email, 11);
        rig.signInThroughClient(email, false);
        // Stages a real job with 2048 bytes of content, so retry has files to send again.
        const UploadJob staged = rig.stageJob(user, 511, QByteArray(2048, 'x'));
        // The job and its file are marked failed directly in the store, as a failed upload would
        // leave them.
        rig.store.mutate([&](CompanionState &state) {
            state.jobs[0].status = UploadJobStatus::failed;
            state.jobs[0].errorMessage = QStringLiteral("The upload could not be completed.");
            state.jobs[0].files[0].status = QueuedFileStatus::failed;
        });
        runSync(rig.model->reloadState());
        ShownView shown(*rig.model);
        QTRY_COMPARE(shown.rows().size(), 1);
        DeliveryRow *row = shown.rows()[0];
        QVERIFY(!child<QWidget>(row, "deliveryProgress")->isVisible());
        QCOMPARE(child<QLabel>(row, "deliveryFailure")->text(),
                 QStringLiteral("The upload could not be completed."));

        QTest::mouseClick(child<QPushButton>(row, "deliveryRetry"), Qt::LeftButton);

        // Retry takes effect through the model, so the progress block is polled for.
        QTRY_VERIFY(child<QWidget>(row, "deliveryProgress")->isVisible());
        // The same row object stays in place rather than being rebuilt.
        QCOMPARE(shown.rows(), QList<DeliveryRow *>({row}));
        QVERIFY(!child<QWidget>(row, "deliveryFailureActions")->isVisible());
        // The retried job starts over as queued, waiting on its file.
        QCOMPARE(row->presentation().progressLine, QStringLiteral("Waiting to send Final Mix.wav"));
        QCOMPARE(row->presentation().statusTitle, QStringLiteral("QUEUED"));
        // Retry keeps the job's identity; it does not create a new job.
        QCOMPARE(rig.store.loadState().jobs[0].id, staged.id);
        // The processor runs one pass over the retried job.
        QTRY_COMPARE(rig.processor.passes, 1);
    }

    void removeTakesTheRowAndTheStagedFiles()
    {
        AppModelRig rig;
        const QString user = rig.addEngineerUser(email, 11);
        rig.signInThroughClient(email, false);
        const UploadJob staged = rig.stageJob(user, 511, QByteArray(2048, 'x'));
        rig.store.mutate([&](CompanionState &state) {
            state.jobs[0].status = UploadJobStatus::failed;
            // An empty message still counts as a failure, which keeps the remove action reachable.
            state.jobs[0].errorMessage = QString();
        });
        runSync(rig.model->reloadState());
        // The staged file lives under the queue root at its relative path. The case checks it
        // exists, then that it is gone after removal.
        const QString stagedPath =
            rig.store.queueRootURL().toLocalFile() + u'/' + staged.files[0].stagedRelativePath;
        QVERIFY(QFile::exists(stagedPath));
        ShownView shown(*rig.model);
        QTRY_COMPARE(shown.rows().size(), 1);
        // QPointer becomes null once the row widget is deleted, which lets the case observe the
        // deletion.
        QPointer<DeliveryRow> row = shown.rows()[0];
        // An empty message still offers the way out.
        QVERIFY(!child<QLabel>(row, "deliveryFailure")->isVisible());

        QTest::mouseClick(child<QPushButton>(row, "deliveryRemove"), Qt::LeftButton);

        QTRY_VERIFY(shown.rows().isEmpty());
        // Removal deletes the row widget itself, not just hides it.
        QTRY_VERIFY(!row);
        QVERIFY(shown.view.emptyCard()->isVisible());
        QVERIFY(rig.store.loadState().jobs.isEmpty());
        QVERIFY(!QFile::exists(stagedPath));
        // The staged file's folder is removed as well, leaving no empty directory behind.
        QVERIFY(!QFileInfo::exists(QFileInfo(stagedPath).path()));
    }

    void rowsOutliveAPublishWithTheirHoverAndFocus()
    {
        AppModelRig rig;
        const UploadJob first = withError(jobOf(UploadJobStatus::failed, {fileOf(QueuedFileStatus::failed)}),
                                          QStringLiteral("Paused."));
        const UploadJob second =
            jobOf(UploadJobStatus::uploading, {fileOf(QueuedFileStatus::uploading, 0.1)});
        const QString user = signedInWithJobs(rig, {first, second});
        ShownView shown(*rig.model);
        QTRY_COMPARE(shown.rows().size(), 2);
        const QList<DeliveryRow *> before = shown.rows();
        // Keyboard focus and the pointer are both put on the first row's retry button, so the case
        // can check that a reload keeps them.
        auto *retry = child<QPushButton>(before[0], "deliveryRetry");
        retry->setFocus();
        QTest::mouseMove(retry, retry->rect().center());
        QTRY_VERIFY(retry->underMouse());

        // The upload moves on: the same rows, the pointer and the focus where they were.
        rig.store.mutate([&](CompanionState &state) { state.jobs[1].files[0].progress = 0.6; });
        QSignalSpy changed(rig.model.get(), &AppModel::stateChanged);
        runSync(rig.model->reloadState());
        // One reload emits exactly one stateChanged.
        QCOMPARE(changed.size(), 1);
        // The rows are updated in place: the same widget pointers, in the same order.
        QCOMPARE(shown.rows(), before);
        // The new fraction 0.6 reaches the existing row as "60%".
        QCOMPARE(before[1]->presentation().percentage, std::optional(QStringLiteral("60%")));
        QCOMPARE(child<QPushButton>(before[0], "deliveryRetry"), retry);
        QVERIFY(retry->underMouse());
        QVERIFY(retry->hasFocus());

        // A newer job arrives at the head of the list: the others follow it down.
        const UploadJob newest = jobOf(UploadJobStatus::queued, {fileOf(QueuedFileStatus::queued)}, user);
        // Prepending the newest job puts it first, since display order follows the stored order.
        rig.store.mutate([&](CompanionState &state) { state.jobs.prepend(newest); });
        runSync(rig.model->reloadState());
        QTRY_COMPARE(shown.rows().size(), 3);
        QCOMPARE(shown.rows()[0]->job().id, newest.id);
        // The earlier rows are reused below the new one, and focus survives the insert.
        QCOMPARE(shown.rows().mid(1), before);
        QVERIFY(retry->hasFocus());
    }

    // --- Session rows, headings, cards and the Finder badge -------------------------------

    void sessionPillFollowsTheStatus_data()
    {
        // The status column uses its own registered type directly, with no int conversion.
        QTest::addColumn<EligibleSession::Status>("status");
        QTest::addColumn<QString>("word");
        QTest::addColumn<PaletteColor>("color");
        QTest::newRow("live") << EligibleSession::Status::live << "LIVE" << PaletteColor::success;
        QTest::newRow("upcoming") << EligibleSession::Status::upcoming << "UPCOMING" << PaletteColor::accent;
        QTest::newRow("completed") << EligibleSession::Status::completed << "COMPLETED"
                                   << PaletteColor::secondaryText;
    }

    void sessionPillFollowsTheStatus()
    {
        QFETCH(EligibleSession::Status, status);
        QFETCH(QString, word);
        QFETCH(PaletteColor, color);
        // The row starts live and is then updated, so the case checks in-place updating rather
        // than construction.
        SessionRow row(nullptr, sessionOf(EligibleSession::Status::live));
        row.setSession(sessionOf(status)); // in place, as a reload does
        const auto *pill = child<StatusPill>(&row, "sessionStatus");
        QCOMPARE(pill->title(), word);
        QCOMPARE(pill->color(), color);
    }

    void sessionRowShowsLockAndAttachmentsOnlyWhenThere_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("prepKnown");
        QTest::addColumn<QString>("attachments"); // "" = none shown
        // Held with known prep counts shows the lock and the full attachment line.
        QTest::newRow("held, with prep") << true << true << "2 beats · 1 reference track · 3 delivered files";
        QTest::newRow("not held, prep unknown") << false << false << "3 delivered files";
    }

    void sessionRowShowsLockAndAttachmentsOnlyWhenThere()
    {
        QFETCH(bool, held);
        QFETCH(bool, prepKnown);
        QFETCH(QString, attachments);
        EligibleSession session = sessionOf(EligibleSession::Status::live);
        session.heldForPayment = held;
        if (!prepKnown) {
            // Without prep counts only the delivered-file count remains: "3 delivered files".
            session.prepCounts.reset();
        }
        SessionRow row(nullptr, session);
        row.setPalette(lightPalette());
        // The row is laid out at its preferred height for a fixed 760 width before visibility is
        // read.
        row.resize(760, row.sizeHint().height());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        const auto *lock = child<SymbolLabel>(&row, "sessionHold");
        QCOMPARE(lock->isVisible(), held);
        QCOMPARE(lock->name(), QStringLiteral("lock.shield"));
        QCOMPARE(lock->toolTip(),
                 QStringLiteral("New files will remain private until final payment succeeds"));
        QCOMPARE(child<QLabel>(&row, "sessionAttachments")->text(), attachments);
        QCOMPARE(child<QLabel>(&row, "sessionService")->text(), QStringLiteral("Mixing · North Room"));
        // The schedule label takes its text directly from the session's own summary.
        QCOMPARE(child<QLabel>(&row, "sessionSchedule")->text(), session.scheduleSummary());

        // With neither, the chevron follows the texts directly.
        session.heldForPayment = false;
        session.prepCounts.reset();
        session.fileCount = 0;
        row.setSession(session);
        QVERIFY(!lock->isVisible());
        QVERIFY(!child<QLabel>(&row, "sessionAttachments")->isVisible());
        QVERIFY(child<SymbolLabel>(&row, "sessionChevron")->isVisible());
    }

    void sessionCardOutlinesUnderThePointerAndDimsWhilePressed()
    {
        QWidget window;
        window.setPalette(lightPalette());
        auto *layout = new QVBoxLayout(&window);
        // The button wraps a SessionRow and can hand it back through row().
        auto *button =
            new SessionRowButton(new SessionRow(nullptr, sessionOf(EligibleSession::Status::live)));
        layout->addWidget(button);
        auto *other = new QPushButton(QStringLiteral("Elsewhere"));
        layout->addWidget(other);
        layout->addStretch();
        window.resize(760, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        // Focus starts on the other button, so no keyboard outline can show at the start.
        other->setFocus();
        QCOMPARE(button->outlineOpacity(), 0.0);

        QTest::mouseMove(button, button->rect().center());
        QTRY_VERIFY(button->isHovered());
        // Hovering draws the outline at half opacity.
        QCOMPARE(button->outlineOpacity(), 0.5);
        saveScreenshot(window, QStringLiteral("session-row-hovered"));

        // A reload that changes the session keeps the card and its outline.
        EligibleSession later = sessionOf(EligibleSession::Status::completed);
        SessionRow *row = button->row();
        // Updating the session keeps the same row widget, the hover state and the outline. The
        // accessible name picks up the new status word.
        button->setSession(later);
        QCOMPARE(button->row(), row);
        QVERIFY(button->isHovered());
        QVERIFY(button->accessibleName().contains(QStringLiteral("COMPLETED")));

        // While pressed, the button dims through an opacity effect at 0.75. Releasing removes the
        // effect and counts one click.
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        auto *dimming = qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect());
        QVERIFY(dimming);
        QCOMPARE(dimming->opacity(), 0.75);
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(!button->graphicsEffect());
        QCOMPARE(clicked.size(), 1);

        // The corners outside the rounded card do not take the click.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(clicked.size(), 1);

        QTest::mouseMove(other, other->rect().center());
        QTRY_VERIFY(!button->isHovered());
        // Focus from the click is not drawn; focus from the keyboard is, and Space opens.
        QVERIFY(button->hasFocus());
        QCOMPARE(button->outlineOpacity(), 0.0);
        other->setFocus();
        // Tab from the other button moves focus by keyboard, which draws the outline at full
        // opacity.
        QTest::keyClick(other, Qt::Key_Tab);
        QTRY_VERIFY(button->hasFocus());
        QCOMPARE(button->outlineOpacity(), 1.0);
        // Space activates the focused card, so the click count reaches 2.
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicked.size(), 2);
    }

    void finderBadgeKeepsItsSizeInBothStates_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<PaletteColor>("color");
        QTest::newRow("ready") << true << "FINDER READY"
                               << "square.and.arrow.up.fill" << PaletteColor::success;
        QTest::newRow("sign-in required") << false << "SIGN IN REQUIRED"
                                          << "square.and.arrow.up" << PaletteColor::secondaryText;
    }

    void finderBadgeKeepsItsSizeInBothStates()
    {
        QFETCH(bool, ready);
        QFETCH(QString, text);
        QFETCH(QString, symbol);
        QFETCH(PaletteColor, color);
        QWidget window;
        window.setPalette(lightPalette());
        auto *layout = new QVBoxLayout(&window);
        // The badge is built in the opposite state and then switched, so the case checks that
        // setReady changes it.
        auto *badge = new FinderReadyBadge(!ready);
        layout->addWidget(badge);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        badge->setReady(ready);
        // The badge keeps a fixed 122 by 90 size in both states, so the layout around it never
        // shifts.
        QCOMPARE(badge->size(), QSize(122, 90));
        QCOMPARE(badge->text(), text);
        QCOMPARE(badge->symbolName(), symbol);
        // The text colour must be the palette colour that the badge's PaletteColor resolves to in
        // the window's palette.
        QCOMPARE(child<QLabel>(badge, "finderReadyText")->palette().color(QPalette::WindowText),
                 Palette::color(color, window.palette()));
        // Pending layout events are processed so that the clipping check measures settled
        // geometry.
        QCoreApplication::processEvents();
        verifyNothingClipped(*badge);
        // Each data row saves its own picture, named by its data tag.
        saveScreenshot(*badge, QStringLiteral("finder-badge-") + QTest::currentDataTag());
    }

    void headingShowsBothTextsWithOrWithoutAccessory()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *plain =
            new SectionHeading(QStringLiteral("Recent deliveries"),
                               QStringLiteral("A local receipt remains here after files are attached."));
        auto *refresh = new QPushButton(QStringLiteral("Refresh"));
        auto *withAccessory = new SectionHeading(QStringLiteral("Available sessions"),
                                                 QStringLiteral("Open a session."), refresh);
        layout->addWidget(plain);
        layout->addWidget(withAccessory);
        window.resize(600, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Both headings must show a non-empty title and a detail, whether or not they have an
        // accessory.
        for (const SectionHeading *heading : {plain, withAccessory}) {
            QVERIFY(child<QLabel>(heading, "sectionTitle")->isVisible());
            QVERIFY(child<QLabel>(heading, "sectionDetail")->isVisible());
            QVERIFY(!child<QLabel>(heading, "sectionTitle")->text().isEmpty());
            verifyNothingClipped(*heading);
        }
        QVERIFY(!plain->accessory());
        QCOMPARE(withAccessory->accessory(), refresh);
        // At the right end, level with the bottom of the texts.
        QCOMPARE(refresh->geometry().right(), withAccessory->width() - 1);
        QCOMPARE(refresh->geometry().bottom(), withAccessory->height() - 1);
    }

    void emptyCardCentresALongDetailWithinItsWidth()
    {
        QWidget window;
        window.setPalette(lightPalette());
        auto *layout = new QVBoxLayout(&window);
        auto *card = new EmptyStateCard(
            QStringLiteral("calendar.badge.checkmark"), QStringLiteral("No sessions are ready for files"),
            QStringLiteral(
                "Pending requests and canceled sessions stay out of the Finder destination list. "
                "Eligible sessions will appear automatically. Sessions you finish stay here too."));
        layout->addWidget(card);
        layout->addStretch();
        window.resize(900, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto *detail = child<QLabel>(card, "emptyStateDetail");
        // In a 900-wide window the detail stops at its maximum width instead of stretching.
        QCOMPARE(detail->width(), EmptyStateCard::maximumDetailWidth);
        // A height above one and a half lines proves that the long text wrapped onto at least two
        // lines.
        QVERIFY(detail->height() > detail->fontMetrics().height() * 3 / 2); // wrapped
        const int left = detail->mapTo(card, QPoint(0, 0)).x();
        const int right = card->width() - (left + detail->width());
        // The left and right gaps may differ by one pixel, which allows for an odd leftover width
        // when centring.
        QVERIFY2(qAbs(left - right) <= 1, qPrintable(QStringLiteral("%1 vs %2").arg(left).arg(right)));
        QCOMPARE(detail->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QVERIFY(card->height() >= EmptyStateCard::minimumCardHeight);
        // The card fills the window's width minus the layout margins.
        QCOMPARE(card->width(),
                 window.width() - layout->contentsMargins().left() - layout->contentsMargins().right());
        verifyNothingClipped(*card);
        saveScreenshot(window, QStringLiteral("empty-state-card"));
    }

    void sessionRowsLightAndDark()
    {
        QWidget window;
        window.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(28, 28, 28, 28);
        layout->setSpacing(12);
        for (const auto status : {EligibleSession::Status::live, EligibleSession::Status::upcoming,
                                  EligibleSession::Status::completed}) {
            EligibleSession session = sessionOf(status);
            // Only the upcoming session is held, so one picture shows the lock beside two without
            // it.
            session.heldForPayment = status == EligibleSession::Status::upcoming;
            layout->addWidget(new SessionRowButton(new SessionRow(nullptr, session)));
        }
        window.setFixedWidth(760);
        // heightForWidth returns -1 when the layout has no height-for-width. The size hint is used
        // as the height in that case.
        window.setFixedHeight(window.heightForWidth(760) > 0 ? window.heightForWidth(760)
                                                             : window.sizeHint().height());
        // The clipping check must pass under both palettes.
        for (const QPalette &palette : {lightPalette(), darkPalette()}) {
            window.setPalette(palette);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            verifyNothingClipped(window);
        }
        // Neither focus nor the pointer marks a card in the pictures.
        window.setFocus();
        // The pointer is moved to a point in the margin, outside every card, and each card's hover
        // is awaited clear before the pictures are saved.
        QTest::mouseMove(&window, QPoint(2, 2));
        for (const SessionRowButton *button : window.findChildren<SessionRowButton *>()) {
            QTRY_VERIFY(!button->isHovered());
        }
        window.setPalette(lightPalette());
        saveScreenshot(window, QStringLiteral("session-rows-light"));
        window.setPalette(darkPalette());
        saveScreenshot(window, QStringLiteral("session-rows-dark"));
    }
};

// QTEST_MAIN creates the application, calls initMain and runs the slots. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestDeliveriesViews)
#include "TestDeliveriesViews.moc"

/*
 * Tests for the delivered files list: DeliveredFilesSection, which shows a server answer as a
 * header with status, a banner and one SessionFileRow per file, and the row's own text helpers.
 * The Section helper builds a SessionFilesResponse from the given files, wires a toggle that does
 * nothing and a deletion action that records file IDs, and passes the response to present with a
 * loading flag and an optional ID being deleted. Tests then find child labels, buttons and
 * dividers by object name and check their text, colour, visibility and enabled state. A second
 * call to present shows how rows are kept, reordered, added and removed by file ID.
 */
#include "RecordingPreviewEngine.h"
#include "app/session_files/model/SessionAudioPreview.h"
#include "app/session_files/views/AudioPreviewButton.h"
#include "app/session_files/views/DeliveredFilesSection.h"
#include "app/session_files/views/SessionFileRow.h"
#include "foundation/base/ByteCountFormatter.h"
#include "ui_kit/ClampedLabel.h"
#include "ui_kit/KitLook.h"
#include "ui_kit/Palette.h"

#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimeZone>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace velbrook;
using namespace velbrook::test;

namespace {

// Builds a file whose name is its ID plus the lowercased format, so ("a", "WAV") gives "a.wav";
// canPreview stays absent unless given.
SessionFile file(const QString &id, const QString &format, qint64 size,
                 SessionFile::ArtistAccess access = SessionFile::ArtistAccess::available,
                 std::optional<bool> canPreview = std::nullopt)
{
    SessionFile made;
    made.id = id;
    made.name = id + u'.' + format.toLower();
    made.format = format;
    made.size = size;
    made.artistAccess = access;
    made.canPreview = canPreview;
    return made;
}

// The section over one response, with a preview that plays nothing.
struct Section {
    // The preview is built without a clock and over a recording engine, so nothing plays.
    SessionAudioPreview preview{std::make_unique<RecordingPreviewEngine>()};
    std::unique_ptr<DeliveredFilesSection> widget;
    // File IDs passed to the deletion action, in the order asked.
    QStringList deletionRequests;

    Section(const QList<SessionFile> &files, bool isLoading = false,
            std::optional<QString> deletingFileID = std::nullopt,
            const QString &checkedAt = QStringLiteral("2026-03-14T15:41:00Z"))
    {
        SessionFilesResponse response;
        response.files = files;
        response.checkedAt = checkedAt;
        DeliveredFilesSection::Actions actions;
        // Every toggle finishes at once, so clicking a preview button starts nothing.
        actions.toggle = [](const SessionFile &) {
            return AudioPreviewButton::Toggle([]() -> QCoro::Task<> { co_return; });
        };
        // Captures this, so the Section must stay where it was built while its widget can still
        // call this action.
        actions.requestDeletion = [this](const SessionFile &file) {
            deletionRequests << file.id;
        };
        widget = std::make_unique<DeliveredFilesSection>(preview, actions);
        widget->present(response, isLoading, deletingFileID);
    }

    // Counts dividers visible relative to the section, which works without the window being shown.
    int visibleDividers() const
    {
        int shown = 0;
        for (const QWidget *divider : widget->findChildren<QWidget *>(QStringLiteral("divider"))) {
            shown += divider->isVisibleTo(widget.get()) ? 1 : 0;
        }
        return shown;
    }

    // Returns an empty string for a label that is hidden as well as for one that is missing, so
    // tests treat both alike.
    QString text(const QString &name) const
    {
        const QLabel *label = widget->findChild<QLabel *>(name);
        return label && label->isVisibleTo(widget.get()) ? label->text() : QString();
    }
    QList<SessionFileRow *> rows() const { return widget->rows(); }
};

} // namespace

class TestDeliveredFilesSection : public QObject {
    Q_OBJECT

public:
    // Setting the zone in initMain, before the application starts, makes every local time below
    // equal to UTC.
    static void initMain()
    {
        // The times below are written as they fall in UTC.
        qputenv("TZ", "UTC");
        prepareScreenshotLook();
    }

private slots:
    void initTestCase() { applyScreenshotFont(); }

    void noFilesShowTheEmptyCardAndNoBanner()
    {
        // An empty list shows the empty card's title, no banner and no rows.
        Section section({});
        QCOMPARE(section.text(QStringLiteral("emptyTitle")), QStringLiteral("No files uploaded yet"));
        QVERIFY(section.text(QStringLiteral("banner")).isEmpty());
        QVERIFY(section.rows().isEmpty());
    }

    void theFirstFileAloneChoosesTheBanner()
    {
        // Only the first file waits for payment, yet the banner follows it, while the second row
        // still labels its own access in secondary text.
        Section section({file(QStringLiteral("a"), QStringLiteral("wav"), 10,
                              SessionFile::ArtistAccess::waitingForPayment),
                         file(QStringLiteral("b"), QStringLiteral("wav"), 10)});
        QCOMPARE(section.text(QStringLiteral("banner")),
                 QStringLiteral("Uploaded to the session. Artist access begins after payment is settled."));
        const QLabel *banner = section.widget->findChild<QLabel *>(QStringLiteral("banner"));
        QCOMPARE(banner->palette().color(QPalette::WindowText),
                 Palette::color(PaletteColor::warning, QApplication::palette()));
        const QLabel *second = section.rows().at(1)->findChild<QLabel *>(QStringLiteral("access"));
        QCOMPARE(second->text(), QStringLiteral("Available to artist"));
        QCOMPARE(second->palette().color(QPalette::WindowText),
                 Palette::color(PaletteColor::secondaryText, QApplication::palette()));
        // Dividers follow every row but the last.
        QCOMPARE(section.visibleDividers(), 1);
    }

    // A checked time with a fraction and an offset still parses; a string that does not parse
    // hides the status entirely, while loading always shows "Refreshing…".
    void theHeaderStatus_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("checkedAt");
        QTest::addColumn<bool>("shown");
        QTest::newRow("refreshing") << true << QStringLiteral("2026-03-14T15:41:00Z") << true;
        QTest::newRow("whole seconds") << false << QStringLiteral("2026-03-14T15:41:00Z") << true;
        QTest::newRow("fraction") << false << QStringLiteral("2026-03-14T15:41:00.250+00:00") << true;
        QTest::newRow("garbage") << false << QStringLiteral("yesterday") << false;
    }

    void theHeaderStatus()
    {
        QFETCH(bool, loading);
        QFETCH(QString, checkedAt);
        QFETCH(bool, shown);
        Section section({}, loading, std::nullopt, checkedAt);
        const QString status = section.text(QStringLiteral("status"));
        if (loading) {
            QCOMPARE(status, QStringLiteral("Refreshing…"));
        } else if (shown) {
            // Only the start and the UTC hour and minute are checked, since the rest of the
            // wording depends on the locale.
            QVERIFY2(status.startsWith(QStringLiteral("Checked ")) && status.contains(QStringLiteral("15:41")),
                     qPrintable(status));
        } else {
            QVERIFY(status.isEmpty());
        }
    }

    void timesTakeTheUsersLocaleAndShortStyles_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("time");    // the short time, as the locale writes it
        QTest::addColumn<QString>("seconds"); // the time with its seconds
        QTest::addColumn<QString>("date");    // the abbreviated date
        // Qt's own short time in the C locale has seconds.
        QTest::newRow("C") << "C"
                           << "15:41"
                           << "15:41:07"
                           << "Mar 14, 2026";
        QTest::newRow("US English") << "en_US"
                                    << "3:41"
                                    << "3:41:07"
                                    << "Mar 14, 2026";
        QTest::newRow("German") << "de_DE"
                                << "15:41"
                                << "15:41:07"
                                << "14.03.2026";
    }

    // "Checked" and "Uploaded" in the short time style, never with seconds; the status's
    // tooltip gives the date and the time with its seconds.
    void timesTakeTheUsersLocaleAndShortStyles()
    {
        QFETCH(QString, locale);
        QFETCH(QString, time);
        QFETCH(QString, seconds);
        QFETCH(QString, date);
        // The default locale is captured before the change and restored by the scope guard, even
        // when a check fails early.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        SessionFile uploaded = file(QStringLiteral("a"), QStringLiteral("wav"), 5);
        // Half a second past 15:41:07 must still parse and still show without seconds.
        uploaded.uploadedAt = QStringLiteral("2026-03-14T15:41:07.5Z");
        Section section({uploaded}, false, std::nullopt, QStringLiteral("2026-03-14T15:41:07Z"));
        // Matches a time with seconds after a colon or a dot, such as "3:41:07" or "15.41.07".
        const QRegularExpression withSeconds(QStringLiteral("\\d:\\d\\d[:.]\\d\\d"));

        const QString status = section.text(QStringLiteral("status"));
        QVERIFY2(status.startsWith(QStringLiteral("Checked ")) && status.contains(time), qPrintable(status));
        // The status gives the time only, without seconds or date.
        QVERIFY2(!status.contains(withSeconds), qPrintable(status));
        QVERIFY2(!status.contains(date), qPrintable(status));
        // The uploaded line gives both date and time, still without seconds.
        const QString line = section.rows()[0]->findChild<QLabel *>(QStringLiteral("uploaded"))->text();
        QVERIFY2(line.startsWith(QStringLiteral("Uploaded ")) && line.contains(date) && line.contains(time),
                 qPrintable(line));
        QVERIFY2(!line.contains(withSeconds), qPrintable(line));
        // The tooltip carries what the status leaves out: the date and the time with its seconds.
        const QString tooltip = section.widget->findChild<QLabel *>(QStringLiteral("status"))->toolTip();
        QVERIFY2(tooltip.contains(date) && tooltip.contains(seconds), qPrintable(tooltip));
    }

    void theDetailLineShowsTheSizeFromOneByte_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("withSize");
        // Zero bytes leave the detail as the format alone; from one byte the formatted size
        // follows after " · ".
        QTest::newRow("0 bytes") << qint64(0) << false;
        QTest::newRow("1 byte") << qint64(1) << true;
    }

    void theDetailLineShowsTheSizeFromOneByte()
    {
        QFETCH(qint64, size);
        QFETCH(bool, withSize);
        const SessionFile empty = file(QStringLiteral("a"), QStringLiteral("WAV"), size);
        QCOMPARE(SessionFileRow::detailText(empty),
                 withSize ? QStringLiteral("WAV · ") + ByteCountFormatter::fileString(size)
                          : QStringLiteral("WAV"));
    }

    // A canPreview value decides when present; when absent the format decides, so MP3 gets a
    // button and mov does not.
    void previewButtonFollowsCanPreviewThenTheFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<std::optional<bool>>("canPreview");
        QTest::addColumn<bool>("button");
        QTest::newRow("MP3, absent") << QStringLiteral("MP3") << std::optional<bool>() << true;
        QTest::newRow("MP3, false") << QStringLiteral("MP3") << std::optional<bool>(false) << false;
        QTest::newRow("mov, true") << QStringLiteral("mov") << std::optional<bool>(true) << true;
        QTest::newRow("mov, absent") << QStringLiteral("mov") << std::optional<bool>() << false;
    }

    void previewButtonFollowsCanPreviewThenTheFormat()
    {
        QFETCH(QString, format);
        QFETCH(std::optional<bool>, canPreview);
        QFETCH(bool, button);
        Section section(
            {file(QStringLiteral("a"), format, 5, SessionFile::ArtistAccess::available, canPreview)});
        // A missing button and a hidden one both count as no button.
        const AudioPreviewButton *preview = section.widget->findChild<AudioPreviewButton *>();
        QCOMPARE(preview && preview->isVisibleTo(section.widget.get()), button);
    }

    void everyRowIsOffWhileADeletionRuns()
    {
        // With "a" being deleted, its row shows "Deleting…" and hides its preview button, the
        // other row's button is disabled, and every actions menu is off while keeping its tooltip.
        Section section({file(QStringLiteral("a"), QStringLiteral("wav"), 5),
                         file(QStringLiteral("b"), QStringLiteral("wav"), 5)},
                        false, QStringLiteral("a"));
        const QList<SessionFileRow *> rows = section.rows();
        QCOMPARE(rows.at(0)->findChild<QLabel *>(QStringLiteral("deleting"))->text(),
                 QStringLiteral("Deleting…"));
        QVERIFY(!rows.at(0)->findChild<AudioPreviewButton *>()->isVisibleTo(rows.at(0)));
        QVERIFY(!rows.at(1)->findChild<AudioPreviewButton *>()->isEnabled());
        for (const SessionFileRow *row : rows) {
            const QToolButton *menu = row->findChild<QToolButton *>(QStringLiteral("actions"));
            QVERIFY(!menu->isEnabled());
            QCOMPARE(menu->toolTip(), QStringLiteral("Actions for ") + row->file().name);
        }
    }

    void deleteFileAsksForTheRowsFile()
    {
        Section section({file(QStringLiteral("a"), QStringLiteral("wav"), 5),
                         file(QStringLiteral("b"), QStringLiteral("wav"), 5)});
        // The first action of the row's menu deletes, and triggering it reports that row's file,
        // not the first row's.
        QToolButton *menu = section.rows().at(1)->findChild<QToolButton *>(QStringLiteral("actions"));
        QCOMPARE(menu->menu()->actions().first()->text(), QStringLiteral("Delete File…"));
        menu->menu()->actions().first()->trigger();
        QCOMPARE(section.deletionRequests, QStringList{QStringLiteral("b")});
    }

    // A reload hands the rows they have the files' newer copies; only new ids get rows.
    void rowsFollowANewAnswerInPlace()
    {
        // The first answer has three files with "a" being deleted, so two dividers show.
        Section section({file(QStringLiteral("a"), QStringLiteral("wav"), 5),
                         file(QStringLiteral("b"), QStringLiteral("wav"), 5),
                         file(QStringLiteral("c"), QStringLiteral("wav"), 5)},
                        false, QStringLiteral("a"));
        const QList<SessionFileRow *> before = section.rows();
        QCOMPARE(section.visibleDividers(), 2);

        SessionFilesResponse next;
        next.files = {
            file(QStringLiteral("c"), QStringLiteral("wav"), 5, SessionFile::ArtistAccess::waitingForPayment),
            file(QStringLiteral("d"), QStringLiteral("mp3"), 7),
            file(QStringLiteral("b"), QStringLiteral("wav"), 5)};
        // The new answer drops "a", moves "c" first, adds "d" and ends the deletion.
        section.widget->present(next, false, std::nullopt);
        // Removed rows are deleted later, so the posted deletions are run before the children are
        // counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const QList<SessionFileRow *> after = section.rows();
        QCOMPARE(after.size(), 3);
        // Rows are kept by file ID: "c" and "b" keep their objects in the new order, "d" gets a
        // new row, and "c" shows its new access state.
        QCOMPARE(after.at(0), before.at(2));
        QCOMPARE(after.at(2), before.at(1));
        QVERIFY(!before.contains(after.at(1)));
        QCOMPARE(after.at(0)->findChild<QLabel *>(QStringLiteral("access"))->text(),
                 QStringLiteral("Waiting for payment"));
        QCOMPARE(section.text(QStringLiteral("banner")),
                 QStringLiteral("Uploaded to the session. Artist access begins after payment is settled."));
        // The deletion is over: every row is on again.
        for (const SessionFileRow *row : after) {
            QVERIFY(row->findChild<QToolButton *>(QStringLiteral("actions"))->isEnabled());
            QVERIFY(!row->findChild<QLabel *>(QStringLiteral("deleting"))->isVisibleTo(row));
        }
        QCOMPARE(section.visibleDividers(), 2);
        // Only three rows remain as children, so the row for "a" has gone.
        QCOMPARE(section.widget->findChildren<SessionFileRow *>().size(), 3);
    }

    // As a prep name does: the start and the extension stay, the middle gives way.
    void aLongNameTakesTwoLinesShortenedInTheMiddle()
    {
        SessionFile delivered = file(QStringLiteral("a"), QStringLiteral("wav"), 5);
        // Over two hundred characters, so at 560 pixels the name cannot fit on two lines without
        // shortening.
        delivered.name = QStringLiteral("Mara Lane – Ünïcödé Fïnal Mïx ") +
                         QStringLiteral("take with a very long description ").repeated(6) + QStringLiteral("v12.wav");
        Section section({delivered});
        section.widget->resize(560, 600);
        section.widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(section.widget.get()));

        const auto *name = section.rows()[0]->findChild<ClampedLabel *>(QStringLiteral("fileName"));
        QVERIFY(name);
        // The clamped label's text holds its two lines joined by a newline, one of them holding an
        // ellipsis.
        const QStringList lines = name->text().split(u'\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(name->text().contains(u'…'), qPrintable(name->text()));
        QVERIFY(lines.first().startsWith(QStringLiteral("Mara Lane – Ünïcödé")));
        QVERIFY(lines.last().endsWith(QStringLiteral("v12.wav")));
        QCOMPARE(name->toolTip(), delivered.name);
        // Sized to the height the section needs at that width before the screenshot is saved.
        section.widget->resize(560, section.widget->heightForWidth(560));
        saveScreenshot(*section.widget, QStringLiteral("delivered-files-long-name"));
        // The section heading reports the heading role to assistive tools.
        QCOMPARE(QAccessible::queryAccessibleInterface(section.widget->findChild<QLabel *>(QStringLiteral("heading")))
                     ->role(),
                 QAccessible::Heading);
    }

    void uploadedLineOnlyWhenTheTimeParses()
    {
        SessionFile dated = file(QStringLiteral("a"), QStringLiteral("wav"), 5);
        // Without an upload time, and with one that does not parse, there is no uploaded line at
        // all.
        QCOMPARE(SessionFileRow::uploadedText(dated), std::nullopt);
        dated.uploadedAt = QStringLiteral("not a time");
        QCOMPARE(SessionFileRow::uploadedText(dated), std::nullopt);
        dated.uploadedAt = QStringLiteral("2026-03-14T15:41:07.5Z");
        QVERIFY(SessionFileRow::uploadedText(dated)->startsWith(QStringLiteral("Uploaded ")));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestDeliveredFilesSection)
#include "TestDeliveredFilesSection.moc"

/*
 * Tests the Session Prep downloads of the session files screen, from the save panel's settings to
 * the saved file, the alerts on failure and the endings when access goes. A download starts from a
 * Download button or from view.download, opens a panel through the fixture's scripted panels, and
 * the URL chosen there leads to a link request and a media fetch from the scripted service. While
 * it runs, the view holds the item's id in downloadingPrepID and turns every Download button off;
 * a failure shows a window-modal alert and sets downloadError until OK is pressed. The last test
 * drives the real FileDialogSavePanel instead of the scripted one.
 */
#include "SessionFilesFixture.h"
#include "app/session_files/views/FileDialogSavePanel.h"
#include "app/session_files/views/PrepDownloadButton.h"
#include "client/MacSessionExpired.h"
#include "support/PrivateBus.h"
#include "support/WidgetChecks.h"
#include "ui_kit/KitLook.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace velbrook;
using namespace velbrook::doubles;
using namespace velbrook::test;

namespace {

using Fixture = SessionFilesFixture;

// The exact informative texts the alert must show for an expired link and for a place that cannot
// be written.
const QString expiredLink = QStringLiteral("The download link expired. Try downloading again.");
const QString notSaved =
    QStringLiteral("The file couldn’t be saved there. Choose another location and try again.");

// An unreadable or absent file reads as "<missing>", so a failed comparison prints a telling value
// instead of an empty array.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed open records the failure but returns only from this helper, so the calling test goes
// on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Whether the button's icon, as drawn while it is on, has the colour of an enabled text.
bool iconDrawnEnabled(const PrepDownloadButton &button)
{
    // A button that is enabled but whose icon is still drawn grey counts as off here, since both
    // must agree.
    return sameColour(iconInk(button), button.palette().color(QPalette::Active, QPalette::WindowText));
}

// Every Download button of the screen: whether each is on, its icon drawn so too.
QList<bool> downloadsEnabled(const SessionFilesView &view)
{
    QList<bool> enabled;
    // Buttons hidden from the view are skipped, so the list has one entry per visible row; {false,
    // false} means both are off, not just the one downloading.
    for (const PrepDownloadButton *button : view.findChildren<PrepDownloadButton *>()) {
        if (button->isVisibleTo(&view)) {
            enabled << (button->isEnabled() && iconDrawnEnabled(*button));
        }
    }
    return enabled;
}

// The id is 7 for every item made here; the save panel settings built from it do not depend on the
// id.
SessionPrepItem item(const QString &name, std::optional<QString> format)
{
    SessionPrepItem made;
    made.id = 7;
    made.name = name;
    made.format = std::move(format);
    return made;
}

} // namespace

class TestPrepDownload : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain before it builds the application, so the look is set before any
    // widget exists.
    static void initMain() { prepareScreenshotLook(); }

private slots:
    void initTestCase()
    {
        applyScreenshotFont();
        // A failure in initTestCase stops every test of the class, since they all need the private
        // bus.
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
    }

    void thePanelOffersTheBareNameAndTheTypeLookedUpInLowerCase_data()
    {
        QTest::addColumn<SessionPrepItem>("item");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("suffix"); // empty: neither filter nor suffix
        // Rows: an upper-case format is looked up lower-cased; no format gives the bare name with
        // no filter; an unknown format is still appended to the name but yields no filter or
        // suffix; folders in a name are dropped, leaving only its last part.
        QTest::newRow("WAV") << item(QStringLiteral("beat"), QStringLiteral("WAV"))
                             << QStringLiteral("beat.wav") << QStringLiteral("wav");
        QTest::newRow("no format") << item(QStringLiteral("notes"), std::nullopt) << QStringLiteral("notes")
                                   << QString();
        QTest::newRow("a format no type has") << item(QStringLiteral("take"), QStringLiteral("zq9x"))
                                              << QStringLiteral("take.zq9x") << QString();
        QTest::newRow("a name with folders")
            << item(QStringLiteral("../../home/beat.wav"), QStringLiteral("wav"))
            << QStringLiteral("beat.wav") << QStringLiteral("wav");
    }

    void thePanelOffersTheBareNameAndTheTypeLookedUpInLowerCase()
    {
        QFETCH(SessionPrepItem, item);
        QFETCH(QString, fileName);
        QFETCH(QString, suffix);
        // Static: the settings come from the item alone, with no view or fixture.
        const SavePanel::Settings settings = SessionFilesView::savePanelSettings(item);
        QCOMPARE(settings.title, QStringLiteral("Save Session Prep"));
        QCOMPARE(settings.fileName, fileName);
        QVERIFY(QDir::isAbsolutePath(settings.directory) && QDir(settings.directory).exists());
        QCOMPARE(settings.defaultSuffix.value_or(QString()), suffix);
        // A filter is expected exactly when a suffix is, and then it must contain "*." plus that
        // suffix, as "*.wav".
        QCOMPARE(settings.nameFilter.has_value(), !suffix.isEmpty());
        if (settings.nameFilter) {
            QVERIFY2(settings.nameFilter->contains(QStringLiteral("*.") + suffix),
                     qPrintable(*settings.nameFilter));
        }
    }

    void aDownloadSavesWhereTheUserChose_data()
    {
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<bool>("replacing");
        QTest::newRow("sheet on the shown window, over an older file") << true << true;
        QTest::newRow("no window shown, a new file") << false << false;
    }

    void aDownloadSavesWhereTheUserChose()
    {
        QFETCH(bool, windowShown);
        QFETCH(bool, replacing);
        Fixture fixture;
        SessionFilesView &view = fixture.open();
        fixture.waitLoaded();
        // Only with the window shown is the panel expected to be given it as its window; otherwise
        // hadWindow must be false.
        if (windowShown) {
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            fixture.waitLoaded();
        }
        QTemporaryDir folder;
        const QString destination = folder.filePath(QStringLiteral("beat.wav"));
        if (replacing) {
            // Longer than the new contents, so an equal comparison afterwards shows the older file
            // was replaced whole, not overwritten at its start.
            writeFile(destination, "an older take of the beat, longer than the new one");
        }

        view.findChildren<PrepDownloadButton *>().first()->click();
        // The first button belongs to prep item 7, as the id shows.
        QCOMPARE(view.downloadingPrepID(), std::optional<qint64>(7));
        QVERIFY(fixture.panels.isOpen());
        QCOMPARE(fixture.panels.shown.size(), 1);
        QCOMPARE(fixture.panels.shown.first().settings.fileName, QStringLiteral("beat.wav"));
        QCOMPARE(fixture.panels.shown.first().hadWindow, windowShown);
        if (windowShown) {
            QCOMPARE(fixture.panels.shown.first().window.data(), view.window());
        }
        // While the panel is open, both buttons are off, not only the one whose item is
        // downloading.
        QCOMPARE(downloadsEnabled(view), (QList<bool>{false, false}));
        QVERIFY(fixture.prepRow(7)->findChild<PrepDownloadButton *>()->isDownloading());

        fixture.panels.choose(QUrl::fromLocalFile(destination));
        // The save runs after the panel answers, so the test waits for the id to clear.
        QTRY_COMPARE(view.downloadingPrepID(), std::nullopt);
        QCOMPARE(contents(destination), Fixture::beat);
        // Only the chosen file is in the folder: no partial or side file is left next to it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("beat.wav")});
        // Exactly one link request for one download.
        QCOMPARE(fixture.prepLinks(), 1);
        QVERIFY(!fixture.alert(QStringLiteral("downloadAlert")));
        QCOMPARE(downloadsEnabled(view), (QList<bool>{true, true}));
    }

    void aSecondStartDoesNothingAndCancellingThePanelEndsQuietly()
    {
        Fixture fixture;
        SessionFilesView &view = fixture.open();
        fixture.waitLoaded();
        view.download(fixture.prepItem(7));
        // A second start while item 7 is under way opens no panel and leaves the id at 7.
        view.download(fixture.prepItem(10));
        QCOMPARE(fixture.panels.shown.size(), 1);
        QCOMPARE(view.downloadingPrepID(), std::optional<qint64>(7));

        // Dismissing is a cancel: no alert, no error and no link request follow.
        fixture.panels.dismiss();
        QTRY_COMPARE(view.downloadingPrepID(), std::nullopt);
        QCOMPARE(downloadsEnabled(view), (QList<bool>{true, true}));
        QVERIFY(!fixture.alert(QStringLiteral("downloadAlert")));
        QCOMPARE(view.downloadError(), std::nullopt);
        QCOMPARE(fixture.prepLinks(), 0);

        // The next download may start.
        view.download(fixture.prepItem(10));
        QCOMPARE(fixture.panels.shown.size(), 2);
        // Item 10 is offered under its own name, which shows the earlier refusal left nothing
        // behind.
        QCOMPARE(fixture.panels.shown.last().settings.fileName, QStringLiteral("Lyrics.pdf"));
        fixture.panels.dismiss();
        QTRY_COMPARE(view.downloadingPrepID(), std::nullopt);
    }

    void failuresShowTheServicesWordsOrTheGenericText_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        // Each failure maps to a message: the expiry text, the service's own error words, the
        // generic fallback, or the client's not-saved text.
        QTest::newRow("expired link") << QStringLiteral("expired") << expiredLink;
        QTest::newRow("link refused")
            << QStringLiteral("refused") << QStringLiteral("That prep file is no longer shared.");
        QTest::newRow("connection drops")
            << QStringLiteral("cut") << SessionFilesView::downloadFailedFallback();
        // The client says itself what went wrong with the place; its words are more use than ours.
        QTest::newRow("a place that cannot be written") << QStringLiteral("unwritable") << notSaved;
    }

    void failuresShowTheServicesWordsOrTheGenericText()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        Fixture fixture;
        const QString prepRoute = QStringLiteral("/api/mac/sessions/501/files/prep");
        if (failure == QLatin1String("expired")) {
            // The service hands out a link whose expiry lies a minute before the app clock's now.
            const QJsonObject link{
                {"bookingId", 501},
                {"fileId", "prep:7"},
                {"url", fixture.app.service.baseUrl().toString() + QStringLiteral("/media/old")},
                {"expiresAt", fixture.app.clock.now().addSecs(-60).toString(Qt::ISODate)}};
            fixture.app.service.script(
                "POST", prepRoute,
                ScriptedAnswer::reply(200, QJsonDocument(link).toJson(QJsonDocument::Compact)));
        } else if (failure == QLatin1String("refused")) {
            // A 404 whose JSON error field carries the words the alert must show.
            fixture.app.service.script(
                "POST", prepRoute,
                ScriptedAnswer::reply(404, R"({"error":"That prep file is no longer shared."})"));
        } else if (failure == QLatin1String("cut")) {
            // Every time: Qt sends the request again when the close reaches it before the answer.
            fixture.app.service.script("GET", QStringLiteral("/media/*"), ScriptedAnswer::cutAfter(5),
                                       DoubleHttpServer::always);
        }
        SessionFilesView &view = fixture.open();
        fixture.waitLoaded();
        QTemporaryDir folder;
        // The folder "gone" does not exist, so the file cannot be written there.
        const QString destination = failure == QLatin1String("unwritable")
                                        ? folder.filePath(QStringLiteral("gone/beat.wav"))
                                        : folder.filePath(QStringLiteral("beat.wav"));

        view.download(fixture.prepItem(7));
        fixture.panels.choose(QUrl::fromLocalFile(destination));
        QTRY_VERIFY(fixture.alert(QStringLiteral("downloadAlert")));
        QMessageBox *alert = fixture.alert(QStringLiteral("downloadAlert"));
        QCOMPARE(alert->text(), QStringLiteral("Download couldn’t be saved"));
        QCOMPARE(alert->informativeText(), message);
        QCOMPARE(alert->windowModality(), Qt::WindowModal);
        QCOMPARE(alert->buttons().size(), 1);
        QCOMPARE(alert->buttons().first()->text(), QStringLiteral("OK"));
        QCOMPARE(view.downloadError(), std::optional(message));
        QTRY_COMPARE(view.downloadingPrepID(), std::nullopt);
        // No file is left at the destination after any of these failures.
        QVERIFY(!QFile::exists(destination));
        // Only the expired row is shown on screen and saved as a screenshot.
        if (failure == QLatin1String("expired")) {
            alert->show();
            QVERIFY(QTest::qWaitForWindowExposed(alert));
            saveScreenshot(*alert, QStringLiteral("session-files-download-alert"));
        }

        alert->buttons().first()->click();
        // Pressing OK clears the error at once; the alert then goes and the buttons come back on.
        QCOMPARE(view.downloadError(), std::nullopt);
        QTRY_VERIFY(!fixture.alert(QStringLiteral("downloadAlert")));
        QCOMPARE(downloadsEnabled(view), (QList<bool>{true, true}));
    }

    void aGoneSignInShowsItsOwnWords()
    {
        Fixture fixture;
        // With downloads gated, each transfer is held in fixture.gated.downloads until the test
        // answers or fails it.
        SessionFilesView &view = fixture.open([] {}, Fixture::Gated::downloads);
        fixture.waitLoaded();
        view.download(fixture.prepItem(7));
        fixture.panels.choose(QUrl::fromLocalFile(QStringLiteral("/tmp/beat.wav")));
        QCOMPARE(fixture.gated.downloads.size(), 1);
        QCOMPARE(fixture.gated.downloads.first()->fileID, QStringLiteral("prep:7"));
        // A session that has expired shows that error's own description instead of a mapped text.
        fixture.gated.downloads.first()->fail(MacSessionExpired());
        QTRY_VERIFY(fixture.alert(QStringLiteral("downloadAlert")));
        QCOMPARE(fixture.alert(QStringLiteral("downloadAlert"))->informativeText(),
                 MacSessionExpired::description());
    }

    void losingAccessEndsTheDownloadSilently_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("panelOpen"); // else: the file is on its way
        QTest::newRow("the account locks, panel open") << QStringLiteral("lock") << true;
        QTest::newRow("another account is selected, panel open") << QStringLiteral("other") << true;
        QTest::newRow("the screen goes, panel open") << QStringLiteral("close") << true;
        QTest::newRow("the account locks during the transfer") << QStringLiteral("lock") << false;
    }

    void losingAccessEndsTheDownloadSilently()
    {
        QFETCH(QString, how);
        QFETCH(bool, panelOpen);
        Fixture fixture(true);
        SessionFilesView &view = fixture.open([] {}, Fixture::Gated::downloads);
        fixture.waitLoaded();
        view.download(fixture.prepItem(7));
        if (!panelOpen) {
            fixture.panels.choose(QUrl::fromLocalFile(QStringLiteral("/tmp/beat.wav")));
            QCOMPARE(fixture.gated.downloads.size(), 1);
        }

        if (how == QLatin1String("lock")) {
            // Moves the app clock on 301 s and reloads the state; in this row that locks the
            // account.
            fixture.app.clock.advance(301);
            runSync(fixture.app.model->reloadState());
        } else if (how == QLatin1String("other")) {
            const StoredAccount other = plainAccount(QStringLiteral("other"), true, fixture.app.clock.now());
            fixture.app.store.mutate([&](CompanionState &state) { state.accounts.append(other); });
            runSync(fixture.app.model->reloadState());
            runSync(fixture.app.model->selectAccount(other));
        } else {
            // Resetting the fixture's view destroys the screen, so the view reference must not be
            // used afterwards; the checks below look at fixture.view first.
            fixture.view.reset();
        }

        if (panelOpen) {
            QVERIFY(fixture.panels.cancels >= 1);
            QVERIFY(!fixture.panels.isOpen());
        } else {
            // During a transfer the held call is marked cancelled; the test then ends it with
            // CancellationError itself.
            const std::shared_ptr<HeldCall<Saved>> call = fixture.gated.downloads.first();
            QVERIFY(call->cancellation->isCancelled());
            call->fail(CancellationError());
        }
        if (fixture.view) {
            QTRY_COMPARE(view.downloadingPrepID(), std::nullopt);
            QCOMPARE(view.downloadError(), std::nullopt);
            QVERIFY(!fixture.alert(QStringLiteral("downloadAlert")));
        } else {
            // With the view gone there is nothing to wait on, so the test only lets queued events
            // run.
            QTest::qWait(50);
        }
        // When the panel was still open, no transfer was ever started.
        QCOMPARE(fixture.gated.downloads.size(), panelOpen ? 0 : 1);
    }

    void aRefreshCancelsTheDownloadOnlyWhenItsItemIsGone_data()
    {
        QTest::addColumn<bool>("itemStays");
        QTest::newRow("the item is still shared") << true;
        QTest::newRow("the item is gone") << false;
    }

    void aRefreshCancelsTheDownloadOnlyWhenItsItemIsGone()
    {
        QFETCH(bool, itemStays);
        Fixture fixture;
        SessionFilesView &view = fixture.open([] {}, Fixture::Gated::downloads);
        fixture.waitLoaded();
        view.download(fixture.prepItem(7));
        fixture.panels.choose(QUrl::fromLocalFile(QStringLiteral("/tmp/beat.wav")));
        QCOMPARE(fixture.gated.downloads.size(), 1);
        const std::shared_ptr<HeldCall<Saved>> call = fixture.gated.downloads.first();

        if (!itemStays) {
            // The current listing without its first prep item, item 7, served for the refresh.
            SessionFilesResponse without = *view.browser().response();
            without.prep->removeFirst();
            fixture.app.service.script("GET", QStringLiteral("/api/mac/sessions/501/files"),
                                       ScriptedAnswer::reply(200, QJsonDocument(without.toJson()).toJson()));
        }
        view.requestRefresh();
        // Two loads: the first one and the refresh.
        QTRY_COMPARE(fixture.loads(), 2);
        fixture.waitLoaded();

        // The transfer is cancelled only when the refreshed listing no longer has its item, and
        // the id stays at 7 until the held call ends.
        QCOMPARE(call->cancellation->isCancelled(), !itemStays);
        QCOMPARE(view.downloadingPrepID(), std::optional<qint64>(7));
        if (itemStays) {
            call->answer(Saved{});
        } else {
            call->fail(CancellationError());
        }
        QTRY_COMPARE(view.downloadingPrepID(), std::nullopt);
        QVERIFY(!fixture.alert(QStringLiteral("downloadAlert")));
    }

    void theDesktopPanelAsksInSaveModeAndEndsOnCancelLater()
    {
        QTemporaryDir folder;
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The fields in order: title, directory, file name, name filter and default suffix.
        const SavePanel::Settings settings{QStringLiteral("Save Session Prep"), folder.path(),
                                           QStringLiteral("beat.wav"), QStringLiteral("WAV audio (*.wav)"),
                                           QStringLiteral("wav")};

        FileDialogSavePanel panel;
        QCoro::Task<std::optional<QUrl>> choosing = panel.choose(settings, &window);
        QFileDialog *dialog = panel.dialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->parentWidget(), &window);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->windowTitle(), settings.title);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        // Compared as canonical paths, so a temporary folder reached through a symbolic link still
        // matches.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("WAV audio (*.wav)")});
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("wav"));
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QStringLiteral("beat.wav"));
        // As the user's Save: the dialog's own accept() checks the name first.
        QMetaObject::invokeMethod(dialog, "accept");
        // runSync drives the task until the dialog's acceptance gives it the chosen file's URL.
        QCOMPARE(runSync(std::move(choosing)),
                 std::optional(QUrl::fromLocalFile(folder.filePath(QStringLiteral("beat.wav")))));

        FileDialogSavePanel onItsOwn;
        // Without a window, the dialog has no parent.
        QCoro::Task<std::optional<QUrl>> cancelled = onItsOwn.choose(settings, nullptr);
        QVERIFY(!onItsOwn.dialog()->parentWidget());
        onItsOwn.cancel();
        // Cancelling does not finish the task at once; it ends with no URL only once runSync lets
        // the event loop run.
        QVERIFY(!cancelled.isReady());
        QCOMPARE(runSync(std::move(cancelled)), std::nullopt);

        // A window that closes for good takes its panel along, and the wait ends.
        auto *closing = new QWidget;
        closing->show();
        FileDialogSavePanel orphaned;
        QCoro::Task<std::optional<QUrl>> abandoned = orphaned.choose(settings, closing);
        // The panel's parent window is deleted while the panel is still waiting.
        delete closing;
        QCOMPARE(runSync(std::move(abandoned)), std::nullopt);
    }
};

// QTEST_MAIN builds a full application, since these tests show widgets and dialogs.
QTEST_MAIN(TestPrepDownload)
#include "TestPrepDownload.moc"

/*
 * Qt Test cases for the desktop shell, each building its own ShellRig: the app's composition with
 * a held queue runner, a scripted tray and a recording browser. Most cases call showStarted first,
 * which waits for the model's first state reload, and then drive the window, the tray, app URLs or
 * menu commands. The held runner keeps each upload pass running until the test calls release, so
 * the processing flag and the tray image can be checked while a pass is still running. Some cases
 * also save screenshots of the window, its menu and the browser alert.
 */
#include "ShellRig.h"

#include "app/desktop/MenuBarQueueView.h"
#include "app/desktop/TrayController.h"
#include "app/session_files/model/SessionFileBrowser.h"
#include "app/session_files/views/SessionFilesView.h"
#include "app/views/components/BrowserFailureAlert.h"
#include "app/views/home/EngineerHomeView.h"
#include "app/views/studio/StudioDeviceView.h"
#include "platform/DesktopUrlOpener.h"
#include "support/PrivateBus.h"
#include "support/WidgetChecks.h"
#include "support/XdgOpenStandIn.h"
#include "ui_kit/ActivitySpinner.h"
#include "ui_kit/KitLook.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

using namespace velbrook;
using namespace velbrook::test;

namespace {

// An account on a shared Studio computer, still open from an earlier run.
StoredAccount openProtectedAccount(const QDateTime &now)
{
    // Needs a password on switch and has an unlock window still open at the rig's clock. The
    // account starts unlocked, and only the model's start locks it, which is what the URL test
    // checks for.
    StoredAccount account = plainAccount(QStringLiteral("ada"), false, now);
    account.requiresPasswordOnSwitch = true;
    account.interactiveUnlockExpiresAt = now.addSecs(StoredAccount::unlockWindowSeconds);
    return account;
}

// Puts one job for ada at the front of the stored queue. The model's start then finds work and
// begins a pass, which the held runner keeps open until the test releases it.
void queueOneJob(ShellRig &rig)
{
    rig.base.store.mutate([&](CompanionState &state) {
        state.jobs.prepend(queuedJob(QStringLiteral("ada"), rig.base.clock.now()));
    });
}

// Reduces the level to three names, so the expected line in the launch test fails if the level is
// anything other than info. Every level above info gets the same name.
QString logLine(QtMsgType type, const char *category, const QString &message)
{
    const char *level = type == QtDebugMsg ? "debug" : type == QtInfoMsg ? "info" : "warning or worse";
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(level), QLatin1String(category), message);
}

// Finds a child action by object name at any depth. Callers use the result without a check, so the
// name must match the action's object name exactly.
QAction *action(QObject &parent, const QString &name)
{
    return parent.findChild<QAction *>(name);
}

} // namespace

class TestDesktopShell : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain before it creates the application object, so the screenshot look
    // is set before any widget exists.
    static void initMain() { prepareScreenshotLook(); }

private slots:
    void initTestCase()
    {
        // Every case needs the private session bus. Without it the whole suite fails here instead
        // of each case failing separately.
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
        applyScreenshotFont();
    }

    // Only an exact lowercase velbrook-mac URL counts, and the first argument is always skipped as
    // the program's name. For example, in {"velbrook", "--verbose", "…upload?id=1", "…signin"} the
    // upload URL wins because it is the first match after the name.
    void launchURLIsTheFirstWellFormedAppURL_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("url");
        QTest::newRow("none") << QStringList{"velbrook"} << QString();
        QTest::newRow("after other arguments")
            << QStringList{"velbrook", "--verbose", "velbrook-mac://upload?id=1", "velbrook-mac://signin"}
            << "velbrook-mac://upload?id=1";
        QTest::newRow("malformed ones skipped")
            << QStringList{"velbrook", "Velbrook-Mac://signin", "https://velbrook.com/app",
                           "velbrook-mac://signin"}
            << "velbrook-mac://signin";
        QTest::newRow("the program's own name is no URL")
            << QStringList{"velbrook-mac://signin"} << QString();
    }

    void launchURLIsTheFirstWellFormedAppURL()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, url);
        QCOMPARE(AppComposition::launchURL(arguments).value_or(QString()), url);
    }

    // One line at launch, under its own category and at the level a log keeps by default.
    void launchGivesTheAppItsIconWithOneLogLine()
    {
        // The rig is built before the handler is installed, so its own construction logs are not
        // captured. The list is static because only a lambda without captures converts to a
        // QtMessageHandler.
        ShellRig rig;
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                if (!QByteArray(context.category).startsWith("qt.")) {
                    logged.append(logLine(type, context.category, message));
                }
            });
        // The previous handler is put back straight after the call, so no later output reaches the
        // static list. Qt's own qt.* categories were filtered out above.
        rig.app->delegate().applicationDidFinishLaunching();
        qInstallMessageHandler(previous);
        QCOMPARE(logged, QStringList{logLine(
                             QtInfoMsg, "app-icon",
                             "Gave the running app its Velbrook icon at every size up to 512 pixels.")});
        const QList<QSize> sizes = QGuiApplication::windowIcon().availableSizes();
        QVERIFY(sizes.contains(QSize(512, 512)));
        QVERIFY(sizes.contains(QSize(16, 16)));
    }

    void urlsWaitUntilTheModelHasLockedTheAccounts()
    {
        // The sign-in URL is given as the launch URL, and an upload URL is routed before the model
        // has started. Neither may become a route, and the account stays unlocked, until
        // showStarted runs the start.
        ShellRig rig(true, QStringLiteral("velbrook-mac://signin"));
        const QDateTime now = rig.base.clock.now();
        rig.base.store.mutate([&](CompanionState &state) {
            state.accounts = {openProtectedAccount(now)};
            state.activeAccountID = QStringLiteral("ada");
        });
        rig.router.routeRaw(QStringLiteral("velbrook-mac://upload?id=X"));
        QCoreApplication::processEvents();
        QVERIFY(rig.routes.isEmpty());
        QVERIFY(!rig.base.isLocked(QStringLiteral("ada")));

        QList<bool> lockedWhenHandled;
        // Records the lock state each time the model asks for activation. This proves the queued
        // URLs are handled only after the start has locked the protected account.
        connect(&rig.model(), &AppModel::activationRequested, this,
                [&] { lockedWhenHandled.append(rig.base.isLocked(QStringLiteral("ada"))); });
        QVERIFY(rig.showStarted());
        // Two routes arrive in this order once the start has run, and the launch URL also leaves a
        // sign-in intent behind.
        QTRY_COMPARE(rig.routes,
                     (QList<AppRequestedRoute>{AppRequestedRoute::sessions, AppRequestedRoute::deliveries}));
        QCOMPARE(lockedWhenHandled, (QList<bool>{true, true}));
        QVERIFY(rig.model().requestedSignInIntent().has_value());
        QTRY_VERIFY(rig.showsDeliveries());
    }

    void anAppURLBringsTheClosedWindowForward()
    {
        // With no tray available, closing the window leaves nothing on screen. An app URL must
        // bring the window back by itself.
        ShellRig rig(false);
        QVERIFY(rig.showStarted());
        rig.window().close();
        QVERIFY(!rig.window().isVisible());
        rig.router.routeRaw(QStringLiteral("velbrook-mac://open"));
        QTRY_VERIFY(rig.window().isVisible());
    }

    void closingTheWindowWithoutATrayKeepsDeliveriesRunning()
    {
        // No tray here: closing the window must not emit quitRequested or cancel the held pass.
        // cancels counts the cancelled signals from the pass's token.
        ShellRig rig(false);
        QSignalSpy quit(rig.app.get(), &AppComposition::quitRequested);
        queueOneJob(rig);
        QVERIFY(rig.showStarted());
        QTRY_VERIFY(rig.model().isProcessingUploads());
        QVERIFY(rig.app->delegate().menuBarItem() == nullptr);

        rig.window().close();
        QCoreApplication::processEvents();
        QVERIFY(!rig.window().isVisible());
        QVERIFY(rig.model().isProcessingUploads());
        QCOMPARE(rig.processor.cancels, 0);
        QVERIFY(quit.isEmpty());

        // Releasing the held pass ends processing. passes staying at 1 shows that closing the
        // window did not start a second pass.
        rig.processor.release();
        QTRY_VERIFY(!rig.model().isProcessingUploads());
        QCOMPARE(rig.processor.passes, 1);
    }

    void trayIconAndPanelFollowTheProcessingFlag()
    {
        ShellRig rig;
        queueOneJob(rig);
        QVERIFY(rig.showStarted());
        // The tray is installed after the start, so the test waits for it. The first image must
        // already show the pass that began before the install.
        QTRY_COMPARE(rig.tray.installs, 1);
        TrayController &tray = *rig.app->delegate().menuBarItem();
        const auto *spinner =
            tray.queueView().findChild<ActivitySpinner *>(QStringLiteral("activitySpinner"));
        // Each pair is the symbol and label given to setImage, in call order.
        const QPair<QString, QString> idle{"MenuBarLogo", "Velbrook"};
        const QPair<QString, QString> delivering{"arrow.up.circle.fill", "Velbrook — Delivering files"};
        // The start began a pass before the icon was installed: it shows that at once.
        QVERIFY(rig.model().isProcessingUploads());
        QCOMPARE(rig.tray.images, QList({delivering}));
        QVERIFY(spinner->isVisibleTo(&tray.queueView()));

        // The same value again leaves the icon alone.
        emit rig.model().isProcessingUploadsChanged();
        QCOMPARE(rig.tray.images.size(), 1);

        // Ending the pass adds exactly one idle image and hides the spinner. Emitting the signal
        // again with the same value adds nothing more.
        rig.processor.release();
        QTRY_VERIFY(!rig.model().isProcessingUploads());
        QCOMPARE(rig.tray.images, QList({delivering, idle}));
        QVERIFY(!spinner->isVisibleTo(&tray.queueView()));
        emit rig.model().isProcessingUploadsChanged();
        QCOMPARE(rig.tray.images.size(), 2);
    }

    void aTrayThatAppearsLaterIsInstalledAtTheNextShowingOnce()
    {
        // The tray is unavailable at the start and becomes available later. The next show installs
        // it once, and another hide and show must not install it a second time.
        ShellRig rig(false);
        QVERIFY(rig.showStarted());
        QCoreApplication::processEvents();
        QCOMPARE(rig.tray.installs, 0);

        rig.window().hide();
        rig.tray.available = true;
        rig.window().show();
        QTRY_COMPARE(rig.tray.installs, 1);
        QVERIFY(rig.app->delegate().menuBarItem() != nullptr);

        rig.window().hide();
        rig.window().show();
        QCoreApplication::processEvents();
        QCOMPARE(rig.tray.installs, 1);
    }

    void panelOpensFromTheTrayAndLeadsToTheWindow()
    {
        ShellRig rig;
        QVERIFY(rig.showStarted());
        QTRY_COMPARE(rig.tray.installs, 1);
        TrayController &tray = *rig.app->delegate().menuBarItem();
        rig.window().close();

        // A click that opens the panel reloads the state once, so the panel shows the current
        // stored queue.
        QSignalSpy reloaded(&rig.model(), &AppModel::stateReloaded);
        rig.tray.click();
        QVERIFY(tray.panel().isVisible());
        QCOMPARE(reloaded.size(), 1);
        // The panel must lie inside the available area of its screen, not just somewhere near the
        // icon.
        const QRect screen = tray.panel().screen()->availableGeometry();
        QVERIFY(screen.contains(tray.panel().frameGeometry()));

        // A second click on the icon closes the panel, and a third opens it again. When the
        // click has already closed the popup on its way to the icon, the icon leaves it closed.
        rig.tray.click();
        QVERIFY(!tray.panel().isVisible());
        rig.tray.click();
        QVERIFY(tray.panel().isVisible());
        tray.panel().hide();
        rig.tray.click();
        QVERIFY(!tray.panel().isVisible());
        rig.tray.click();
        QVERIFY(tray.panel().isVisible());

        // The panel's open button closes the panel and brings the closed window back.
        tray.queueView().findChild<QPushButton *>(QStringLiteral("openButton"))->click();
        QVERIFY(!tray.panel().isVisible());
        QTRY_VERIFY(rig.window().isVisible());

        // The icon's menu opens the window too, and quits.
        rig.window().close();
        action(*rig.tray.menu, QStringLiteral("trayOpenAction"))->trigger();
        QTRY_VERIFY(rig.window().isVisible());
        QSignalSpy quit(rig.app.get(), &AppComposition::quitRequested);
        action(*rig.tray.menu, QStringLiteral("trayQuitAction"))->trigger();
        // The tray menu's quit action and the panel's quit button each emit quitRequested once,
        // which makes two.
        tray.queueView().findChild<QPushButton *>(QStringLiteral("quitButton"))->click();
        QCOMPARE(quit.size(), 2);
    }

    void panelOpensBesideTheIconOnScreen_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("corner");
        // corner is the expected top-left corner for a 330×400 panel. At pointer (960,10) it is
        // centred, x = 960−165, and placed below the icon, y = 10+reach+1. At x = 1910 centring
        // would end at 2075, past 1920, so x is clamped to 1920−330 = 1590. Near the bottom the
        // panel goes above the icon, y = 1060−reach−400. The mid-height pointer at 540 is also
        // placed above.
        const QRect full(0, 0, 1920, 1080);
        // The free area under a 28 px panel at the top, and above a 40 px one at the bottom.
        const QRect underTopPanel(0, 28, 1920, 1052);
        const QRect overBottomPanel(0, 0, 1920, 1040);
        const int reach = TrayController::iconReach;
        QTest::newRow("tray at the top, middle")
            << QPoint(960, 10) << full << QPoint(960 - 165, 10 + reach + 1);
        QTest::newRow("tray at the top right, on the panel")
            << QPoint(1910, 14) << underTopPanel << QPoint(1920 - 330, 14 + reach + 1);
        QTest::newRow("tray at the bottom right, on the panel")
            << QPoint(1900, 1060) << overBottomPanel << QPoint(1920 - 330, 1060 - reach - 400);
        QTest::newRow("tray at the bottom left") << QPoint(3, 1075) << full << QPoint(0, 1075 - reach - 400);
        QTest::newRow("tray on the left edge, low")
            << QPoint(12, 900) << full << QPoint(0, 900 - reach - 400);
        QTest::newRow("tray on the right edge, middle")
            << QPoint(1908, 540) << full << QPoint(1920 - 330, 540 - reach - 400);
        // A pointer outside the screen puts the panel at the screen's top-left corner.
        QTest::newRow("pointer off the screen") << QPoint(-50, -50) << full << QPoint(0, 0);
        // The second screen starts at x = 1920. The centred x of 2335 fits between 1920 and
        // 3200−330 = 2870, so it is kept as is.
        QTest::newRow("second screen, tray at its top")
            << QPoint(2500, 12) << QRect(1920, 0, 1280, 1024) << QPoint(2500 - 165, 12 + reach + 1);
    }

    void panelOpensBesideTheIconOnScreen()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QRect, screen);
        QFETCH(QPoint, corner);
        const QSize size(330, 400);
        const QPoint placed = TrayController::panelPosition(pointer, size, screen);
        QCOMPARE(placed, corner);
        QVERIFY(screen.contains(QRect(placed, size)));
        // Not over the icon, wherever on it the pointer was.
        const int reach = TrayController::iconReach;
        // The panel must not overlap a square 2·reach wide centred on the pointer, so it never
        // covers the icon wherever the click landed on it.
        QVERIFY(!QRect(placed, size)
                     .intersects(QRect(pointer - QPoint(reach, reach), QSize(2 * reach, 2 * reach))));
    }

    void fileMenuOpensTheWebAppAndQuits()
    {
        ShellRig rig;
        QSignalSpy quit(rig.app.get(), &AppComposition::quitRequested);
        QVERIFY(rig.showStarted());
        QVERIFY(QTest::qWaitForWindowActive(&rig.window()));
        QVERIFY(rig.model().state().accounts.isEmpty());

        // Ctrl+Shift+O opens the web app. No account is stored, so the plain address is opened.
        QTest::keyClick(&rig.window(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(rig.base.browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://velbrook.com/app"))});
        QCOMPARE(action(rig.window(), QStringLiteral("openWebAction"))->text(), "Open Velbrook on the Web");

        // Events are processed first so that a queued alert would have had the chance to appear
        // before the check.
        QCoreApplication::processEvents();
        QVERIFY(!rig.window().findChild<BrowserFailureAlert *>());

        // No browser took it: the user is told, and can still take the address along.
        rig.base.browser.succeeds = false;
        action(rig.window(), QStringLiteral("openWebAction"))->trigger();
        QCOMPARE(rig.base.browser.opened.size(), 2);
        QPointer<BrowserFailureAlert> alert;
        QTRY_VERIFY((alert = rig.window().findChild<BrowserFailureAlert *>()) && alert->isVisible());
        QCOMPARE(alert->text(), QStringLiteral("Couldn’t open your browser"));
        QCOMPARE(alert->informativeText(),
                 QStringLiteral("Copy the link and paste it into your browser’s address bar."));
        QCOMPARE(alert->windowModality(), Qt::WindowModal);
        // Wide enough for its frame to show the whole title, bold, beside the frame's buttons.
        QFont bold = alert->font();
        bold.setBold(true);
        QVERIFY(alert->width() >= QFontMetrics(bold).horizontalAdvance(alert->windowTitle()) + 100);
        QTest::mouseClick(alert->findChild<QPushButton *>(QStringLiteral("copyLinkButton")), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://velbrook.com/app"));
        // Clicking copy link puts the address on the clipboard and closes the alert, which the
        // QPointer shows by turning null.
        QTRY_VERIFY(!alert);

        // The window must be active again after the alert, or Ctrl+Q would not reach it.
        rig.window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rig.window()));
        QTest::keyClick(&rig.window(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quit.size(), 1);
    }

    void theWebCommandFollowsTheDesktopsAnswer_data()
    {
        QTest::addColumn<int>("xdgOpen");
        QTest::addColumn<bool>("told");
        QTest::newRow("no browser handler") << 3 << true;
        QTest::newRow("a browser took the page") << 0 << false;
    }

    void theWebCommandFollowsTheDesktopsAnswer()
    {
        QFETCH(int, xdgOpen);
        QFETCH(bool, told);
        XdgOpenStandIn desktop(xdgOpen);
        DesktopUrlOpener browser(std::chrono::seconds(60));
        ShellRig rig;
        rig.base.browser.passTo = &browser;
        QVERIFY(rig.showStarted());
        QVERIFY(QTest::qWaitForWindowActive(&rig.window()));

        QTest::keyClick(&rig.window(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);

        QTRY_COMPARE(rig.base.browser.answers, QList<bool>{!told});
        QCOMPARE(*desktop.arguments(), QStringList{QStringLiteral("https://velbrook.com/app")});
        QCoreApplication::processEvents();
        auto *alert = rig.window().findChild<BrowserFailureAlert *>();
        QCOMPARE(alert != nullptr, told);
        if (!alert) {
            return;
        }
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        // Both palettes are checked for a plain, unclipped layout and saved as screenshots.
        for (const bool dark : {false, true}) {
            alert->setPalette(dark ? darkPalette() : lightPalette());
            QCoreApplication::processEvents();
            verifyPlainAndUnclipped(*alert);
            saveScreenshot(*alert, QStringLiteral("web-command-no-browser-") +
                                       (dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
        // The alert is closed before the rig goes out of scope.
        alert->reject();
    }

    void theWindowShowsTheAppsOwnScreens()
    {
        ShellRig rig;
        QVERIFY(rig.showStarted());
        // The window title has no page name on the home screen, but every other page puts its name
        // before the app's name.
        QVERIFY(qobject_cast<EngineerHomeView *>(rig.window().detailScreen()));
        QCOMPARE(rig.window().windowTitle(), QStringLiteral("Velbrook"));
        rig.window().setDestination(SidebarDestination::studio);
        QVERIFY(qobject_cast<StudioDeviceView *>(rig.window().detailScreen()));
        // Every page names the window one way.
        QCOMPARE(rig.window().windowTitle(), QStringLiteral("Studio Mac — Velbrook"));
        rig.window().setDestination(SidebarDestination::deliveries);
        QCOMPARE(rig.window().windowTitle(), QStringLiteral("Deliveries — Velbrook"));
    }

    // The files screen is the real one, on the app's own client, and it stays through a
    // lock: it drops the session, says why, and loads again once the account is unlocked.
    void aSessionsFilesScreenIsTheRealOneAndOutlastsALock()
    {
        ShellRig rig;
        const QString email = QStringLiteral("ada@example.com");
        // The user must be registered on the rig's service before signing in. reloadState runs to
        // completion so the model sees the new account.
        const QString userId = rig.base.addEngineerUser(email, 11);
        QVERIFY(rig.showStarted());
        rig.base.signInThroughClient(email, true);
        runSync(rig.model().reloadState());
        // The window takes the new selection in on its next turn.
        QCoreApplication::processEvents();
        // Counts GET requests for session 511's files. Each comparison with an earlier count shows
        // that a reload happened.
        const auto loads = [&rig] {
            return rig.base.service.requests("GET", QStringLiteral("/api/mac/sessions/511/files")).size();
        };

        rig.window().openSessionFiles(userId, 511);
        const QPointer<SessionFilesView> files =
            qobject_cast<SessionFilesView *>(rig.window().detailScreen());
        QVERIFY(files);
        QTRY_VERIFY(files->browser().response());
        QCOMPARE(files->browser().response()->session.id, 511);
        QTRY_VERIFY(!files->browser().isLoading());
        QCOMPARE(rig.window().windowTitle(), QStringLiteral("Session Files — Velbrook"));
        for (const QLabel *label : files->findChildren<QLabel *>()) {
            QVERIFY(label->text() != QLatin1String("Session Files"));
        }
        saveScreenshot(rig.window(), QStringLiteral("main-window-session-files"));
        const QLabel *locked = files->findChild<QLabel *>(QStringLiteral("lockedLabel"));
        QVERIFY(!locked->isVisibleTo(files));

        // Advancing the clock by the whole unlock window locks the account. The view stays the
        // detail screen, drops the response and shows its locked label.
        rig.base.clock.advance(StoredAccount::unlockWindowSeconds);
        QTRY_VERIFY(!files->canViewFiles());
        QTRY_VERIFY(locked->isVisibleTo(files));
        QCOMPARE(files->browser().response(), std::nullopt);
        QCOMPARE(rig.window().detailScreen(), files.data());
        // The count is taken while locked, so the reload after unlock is measured against it.
        const qsizetype loadsWhileLocked = loads();

        // Unlocking with the rig's password must make the same view load the files again.
        QVERIFY(runSync(rig.model().unlock(*rig.base.stored(userId), rig.base.password)));
        QTRY_VERIFY(loads() > loadsWhileLocked);
        QTRY_VERIFY(files->browser().response());
        QCOMPARE(rig.window().detailScreen(), files.data());

        // The window hidden is the app in the background; back on screen, the files reload.
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        const qsizetype loadsBeforeHiding = loads();
        rig.window().hide();
        rig.window().show();
        QTRY_VERIFY(loads() > loadsBeforeHiding);

        // Back leaves the session for the sidebar's screen.
        QTest::mouseClick(files->findChild<QPushButton *>(QStringLiteral("back")), Qt::LeftButton);
        // Back replaces the files view with the home screen. The view is then deleted, which the
        // QPointer shows by turning null.
        QVERIFY(qobject_cast<EngineerHomeView *>(rig.window().detailScreen()));
        QTRY_VERIFY(!files);
    }

    void screenshots()
    {
        ShellRig rig;
        // The palette is set before showing, so the first paint and the screenshot use the light
        // look.
        rig.window().setPalette(lightPalette());
        QVERIFY(rig.showStarted());
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window()));
        QCOMPARE(rig.window().objectName(), "main");
        QCOMPARE(rig.window().windowTitle(), "Velbrook");
        saveScreenshot(rig.window(), QStringLiteral("main-window-light"));
        QMenu *file = rig.window().menuBar()->findChild<QMenu *>(QStringLiteral("fileMenu"));
        // The File menu pops up at the window's left edge, just under the menu bar, in global
        // coordinates.
        file->popup(rig.window().mapToGlobal(QPoint(0, rig.window().menuBar()->height())));
        QVERIFY(QTest::qWaitForWindowExposed(file));
        saveScreenshot(*file, QStringLiteral("main-window-file-menu"));
        file->hide();
    }
};

// QTEST_MAIN creates the application and calls initMain before that. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDesktopShell)
#include "TestDesktopShell.moc"

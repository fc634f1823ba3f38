/*
 * Drives the main window, RootView, against an AppModel running on test doubles, and checks what a
 * user would see and reach. WindowRig builds the model rig, a network manager, the avatar picture
 * loader and the window in that order. It has helpers to sign Ada in, write accounts straight into
 * the state file, show the window and pop up the account menu. Each test builds its own rig, then
 * acts through the window, the model, the link router, the rig's clock or simulated clicks and
 * keys. It then lets the event loop settle, or polls with the QTRY macros, before comparing
 * detail-screen names, sheet keys, banners and sidebar text. The last data-driven test also saves
 * screenshots of each scene in light and dark palettes.
 */
#include "support/AppModelRig.h"
#include "support/PrivateBus.h"
#include "support/WidgetChecks.h"
#include "ui_kit/KitLook.h"

#include "app/shell/AccountMenuButton.h"
#include "app/shell/BannerOverlay.h"
#include "app/shell/RootSheets.h"
#include "app/shell/RootView.h"
#include "app/shell/ShellStrings.h"
#include "app/shell/Sidebar.h"
#include "app/shell/SidebarDestination.h"
#include "app/shell/StatusDot.h"
#include "app/views/sheets/SheetPresenter.h"
#include "app/views/sheets/SignInSheet.h"
#include "ui_kit/AvatarPictureLoader.h"
#include "ui_kit/ElidedLabel.h"
#include "ui_kit/ErrorBanner.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

using namespace velbrook;
using namespace velbrook::test;

namespace {

// The one address every sign-in helper seeds and every typed sign-in uses, so the seeded user and
// the typed email always match.
const QString email = QStringLiteral("ada@example.com");

// Lets the window act on what the model changed in this turn of the event loop.
void settle()
{
    // Three passes, so events posted while earlier ones are handled also get their turn; anything
    // that waits on a timer, a reply or a poll still needs the QTRY macros.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
    }
}

// The model on the doubles and its window, with the placeholder screens.
struct WindowRig {
    // Declared first, so it is built before and destroyed after the window and the picture loader
    // that depend on it.
    AppModelRig app;
    // Must precede `pictures`, which takes it by reference in its initializer; members are built
    // in declaration order.
    QNetworkAccessManager network;
    AvatarPictureLoader pictures{network};
    // Held by pointer so the destructor can drop the window first, while the model and doubles are
    // still alive.
    std::unique_ptr<RootView> root;

    // Tests that need a particular queue-runner standing pass altered fastOptions; the window is
    // built last, from the finished model, its browser double and the picture loader.
    explicit WindowRig(AppModel::Options options = AppModelRig::fastOptions()) : app(std::move(options))
    {
        root = std::make_unique<RootView>(*app.model, app.browser, pictures);
    }

    // Destroying the window before waiting means no widget reacts to the model while its last load
    // finishes; the members themselves are torn down only after this body returns.
    ~WindowRig()
    {
        root.reset();
        // Lets a sign-out or session load still in flight end before the doubles stop.
        QTRY_VERIFY(!app.model->isLoading());
    }

    // Ada, signed in and selected; with `protectedAccount` locked again 300 s after that.
    StoredAccount signedInEngineer(bool protectedAccount = false)
    {
        // Seeds Ada as an engineer user in the world double, so the client sign-in below has
        // someone to find.
        app.addEngineerUser(email, 11);
        // Signing in writes the account to the store, but the model only sees it after the reload
        // below; the returned copy is read back from the store, so it carries any fields the store
        // set.
        const StoredAccount account = app.signInThroughClient(email, protectedAccount);
        runSync(app.model->reloadState());
        settle();
        return *app.stored(account.id);
    }

    // An account written straight into the state file.
    StoredAccount storedAccount(StoredAccount account)
    {
        // Nothing goes through the client here: the account exists only as state-file data, picked
        // up by the reload that follows.
        app.store.mutate([&](CompanionState &state) { state.accounts.append(account); });
        runSync(app.model->reloadState());
        settle();
        // Hands back the value passed in, not a copy re-read from the store as signedInEngineer
        // does.
        return account;
    }

    void showWindow()
    {
        root->show();
        // On failure QVERIFY returns from this helper only, and the calling test goes on; tests
        // that check geometry, visibility or screenshots call this first.
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    }

    // Detail screens are told apart by object name, for example "home", "deliveries" or
    // "sessionFiles:511" for booking 511.
    QString detail() const { return root->detailScreen()->objectName(); }
    // An empty string when no sheet is up, which is what tests compare against after a close.
    QString sheetKey() const { return root->sheets().currentKey(); }

    QMenu *openAccountMenu()
    {
        // Pops up 40 px in from the window's top-right corner, mapped to screen coordinates; it
        // returns at once, so callers close the menu themselves.
        QMenu *menu = root->findChild<AccountMenuButton *>()->accountMenu();
        menu->popup(root->mapToGlobal(QPoint(root->width() - 40, 40)));
        return menu;
    }
};

// Returns the labelled actions in menu order, so section titles stay and plain separators drop
// out.
QStringList entries(const QMenu *menu)
{
    QStringList texts;
    // Iterates over every action, hidden ones included, because the menu's action list has them
    // all.
    for (const QAction *action : menu->actions()) {
        // Section titles are separators with a text.
        if (!action->text().isEmpty()) {
            texts.append(action->text());
        }
    }
    return texts;
}

// Finds an action by object name, for example "account:kim", and gives nullptr when there is none.
QAction *entry(const QMenu *menu, const QString &name)
{
    for (QAction *action : menu->actions()) {
        if (action->objectName() == name) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

class TestRootView : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain before the application object exists, so the look is in place
    // before any widget or palette is made.
    static void initMain() { prepareScreenshotLook(); }

private slots:
    void initTestCase()
    {
        // The font needs the application object, so it is applied here rather than in initMain.
        applyScreenshotFont();
        // QFAIL in initTestCase stops the whole run, since every rig needs the private bus.
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
    }

    // Only the exact lowercase names parse: a different case, a leading space, the empty string or
    // the sidebar's title all give no destination.
    void destinationsReadOnlyTheirOwnNames_data()
    {
        QTest::addColumn<QString>("raw");
        // Row 3 ("studio") expects that destination; rows with -1 expect that nothing parses.
        QTest::addColumn<int>("destination"); // -1: none
        QTest::newRow("home") << "home" << int(SidebarDestination::home);
        QTest::newRow("deliveries") << "deliveries" << int(SidebarDestination::deliveries);
        QTest::newRow("studio") << "studio" << int(SidebarDestination::studio);
        QTest::newRow("the sidebar's title") << "Sessions" << -1;
        QTest::newRow("another case") << "Home" << -1;
        QTest::newRow("surrounded by spaces") << " home" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void destinationsReadOnlyTheirOwnNames()
    {
        QFETCH(QString, raw);
        QFETCH(int, destination);
        const std::optional<SidebarDestination> read = sidebarDestinationFromRaw(raw);
        // Maps "nothing parsed" to -1, so one comparison covers both kinds of row.
        QCOMPARE(read ? int(*read) : -1, destination);
        if (read) {
            // Round trip: the raw value of a parsed destination is exactly the string that was
            // read.
            QCOMPARE(rawValue(*read), raw);
        }
    }

    // --- Detail column and session files ------------------------------------------------

    void theUploadLinkShowsDeliveriesEveryTime()
    {
        WindowRig rig;
        const StoredAccount ada = rig.signedInEngineer();
        // A fresh upper-case UUID each run, so the link carries an id no stored job has.
        const QString link = QStringLiteral("velbrook-mac://upload?id=") +
                             QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // Two passes show the jump to deliveries happens on every link, not just the first, with
        // the window reset to home and a session-files screen each time.
        for (int time = 0; time < 2; ++time) {
            rig.root->setDestination(SidebarDestination::home);
            rig.root->openSessionFiles(ada.id, 511);
            QCOMPARE(rig.detail(), QStringLiteral("sessionFiles:511"));

            // routeRaw returns true when the router takes the link; the window then moves
            // asynchronously, hence the QTRY below.
            QVERIFY(rig.app.router.routeRaw(link));

            QTRY_COMPARE(rig.root->destination(), SidebarDestination::deliveries);
            QVERIFY(rig.root->sessionPath().isEmpty());
            QCOMPARE(rig.detail(), QStringLiteral("deliveries"));
            // Once handled, the model's requested route is cleared, so no later reload replays it.
            QCOMPARE(rig.app.model->requestedRoute(), std::nullopt);
            // The sidebar list follows the destination; deliveries sits at row 1.
            QCOMPARE(rig.root->findChild<QListWidget *>()->currentRow(), 1);
        }
    }

    void sessionFilesOpenOnlyForTheSelectedUnlockedEngineer_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("opens");
        QTest::newRow("no account selected") << "none" << false;
        QTest::newRow("another account's session") << "other" << false;
        QTest::newRow("an account without an Engineer profile") << "owner" << false;
        QTest::newRow("a locked Engineer") << "locked" << false;
        QTest::newRow("the selected, unlocked Engineer") << "allowed" << true;
    }

    void sessionFilesOpenOnlyForTheSelectedUnlockedEngineer()
    {
        QFETCH(QString, situation);
        QFETCH(bool, opens);
        WindowRig rig;
        // Used as-is in the "none" case, where no account is selected and the id matches nothing.
        QString accountID = QStringLiteral("nobody");
        if (situation == QStringLiteral("owner")) {
            const StoredAccount owner =
                rig.storedAccount(plainAccount(QStringLiteral("owner"), false, rig.app.clock.now()));
            runSync(rig.app.model->selectAccount(owner));
            accountID = owner.id;
        } else if (situation != QStringLiteral("none")) {
            // Only the "locked" situation signs in a protected account; the clock step below then
            // runs its unlock window out.
            const StoredAccount ada = rig.signedInEngineer(situation == QStringLiteral("locked"));
            // "other" signs Ada in but asks for a session under an id that is not the selected
            // account.
            accountID = situation == QStringLiteral("other") ? QStringLiteral("someone-else") : ada.id;
            if (situation == QStringLiteral("locked")) {
                rig.app.clock.advance(StoredAccount::unlockWindowSeconds);
            }
        }

        rig.root->openSessionFiles(accountID, 511);

        // A refused open leaves the session path empty and the detail column on home.
        QCOMPARE(rig.root->sessionPath().size(), opens ? 1 : 0);
        QCOMPARE(rig.detail(), opens ? QStringLiteral("sessionFiles:511") : QStringLiteral("home"));
    }

    void aFilesScreenStaysWhileItsAccountIsLocked()
    {
        WindowRig rig;
        // Started first: the start locks every protected account.
        rig.showWindow();
        // Waits for the start to end, so its locking has run before Ada signs in rather than
        // after.
        QTRY_VERIFY(!rig.app.model->isLoading());
        const StoredAccount ada = rig.signedInEngineer(true);
        rig.root->openSessionFiles(ada.id, 511);
        QCOMPARE(rig.detail(), QStringLiteral("sessionFiles:511"));
        // QPointer goes null if the screen is deleted, which the checks below rely on.
        const QPointer<QWidget> filesScreen = rig.root->detailScreen();
        QSignalSpy reloaded(rig.app.model.get(), &AppModel::stateReloaded);
        // At least two reloads from the model's own polling, so a rebuild on reload would have
        // shown by now.
        QTRY_VERIFY(reloaded.count() >= 2);
        // Not rebuilt by the reloads.
        QVERIFY(rig.root->detailScreen() == filesScreen.data());

        // Passing the unlock window locks Ada's protected account while her files screen is up.
        rig.app.clock.advance(StoredAccount::unlockWindowSeconds);

        // The screen itself drops the session and says why; the window keeps it in place.
        QTRY_COMPARE(rig.root->findChild<ElidedLabel *>(QStringLiteral("sidebarAccountDetail"))->text(),
                     ShellStrings::locked());
        // Gives a delayed rebuild or removal 60 ms to happen before the screen's survival is
        // checked.
        QTest::qWait(60);
        QVERIFY(filesScreen);
        QVERIFY(rig.root->detailScreen() == filesScreen.data());
        QCOMPARE(rig.root->sessionPath().size(), 1);
    }

    void switchingScreenOrAccountEmptiesThePath_data()
    {
        QTest::addColumn<bool>("switchAccount");
        QTest::newRow("another screen") << false;
        QTest::newRow("another account") << true;
    }

    void switchingScreenOrAccountEmptiesThePath()
    {
        QFETCH(bool, switchAccount);
        WindowRig rig;
        const StoredAccount ada = rig.signedInEngineer();
        const StoredAccount owner =
            rig.storedAccount(plainAccount(QStringLiteral("owner"), false, rig.app.clock.now()));
        rig.root->openSessionFiles(ada.id, 511);
        // A second open replaces the first; the detail column names the latest booking, 512.
        rig.root->openSessionFiles(ada.id, 512);
        QCOMPARE(rig.detail(), QStringLiteral("sessionFiles:512"));

        if (switchAccount) {
            runSync(rig.app.model->selectAccount(owner));
        } else {
            // Row 2 is the studio destination; the click lands on the viewport at the item's
            // centre, as a user's would.
            QListWidget *list = rig.root->findChild<QListWidget *>();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(2)).center());
        }

        // Polled, because account selection and list clicks reach the window a little later.
        QTRY_VERIFY(rig.root->sessionPath().isEmpty());
        // Switching account returns to home; clicking another row shows that row's screen.
        QCOMPARE(rig.detail(), switchAccount ? QStringLiteral("home") : QStringLiteral("studio"));
    }

    // --- Sheets -------------------------------------------------------------------------

    void theCodeSheetOpensOnlyWhereNoOtherSheetTakesTheCode()
    {
        WindowRig rig;
        // This engineer needs a code at sign-in, with the rig's password.
        rig.app.world.seedMfaEngineer(email, rig.app.password);
        QStringList presented;
        // Records every sheet presented, to prove the code sheet never came up while the sign-in
        // sheet was open.
        connect(&rig.root->sheets(), &SheetPresenter::sheetPresented, &rig.root->sheets(),
                [&presented](const QString &key) { presented.append(key); });
        rig.root->requestSignIn(SignInIntent::engineer());
        QTRY_COMPARE(rig.sheetKey(), RootSheets::signInKey(QStringLiteral("engineer")));

        // The open sign-in sheet takes the code itself, so the window keeps the same sheet.
        rig.app.model->setRequiresMfa(true);
        settle();
        QCOMPARE(rig.sheetKey(), RootSheets::signInKey(QStringLiteral("engineer")));

        QTest::mouseClick(
            rig.root->sheets().currentSheet()->findChild<QPushButton *>(QStringLiteral("cancelButton")),
            Qt::LeftButton);
        settle();
        QCOMPARE(rig.sheetKey(), QString());
        // Cancelling closed the sign-in sheet without the code sheet ever being presented.
        QCOMPARE(presented, QStringList{RootSheets::signInKey(QStringLiteral("engineer"))});
        // Cancelling through the sheet's button also clears the requested intent.
        QCOMPARE(rig.app.model->requestedSignInIntent(), std::nullopt);

        // A code asked for with no sheet open, as after an unlock from a link.
        QVERIFY(!runSync(rig.app.model->signIn(email, rig.app.password, SignInIntent::engineer())));
        QTRY_COMPARE(rig.sheetKey(), RootSheets::codeKey());

        // Escape on the code sheet drops the code request in the model and in the client, and then
        // the sheet.
        QTest::keyClick(rig.root->sheets().currentSheet(), Qt::Key_Escape);

        QVERIFY(!rig.app.model->requiresMfa());
        QVERIFY(!rig.app.client->pendingMfa().has_value());
        settle();
        QCOMPARE(rig.sheetKey(), QString());
    }

    void aNewIntentReplacesTheSignInSheetAndTheSameOneKeepsIt()
    {
        WindowRig rig;
        rig.root->requestSignIn(SignInIntent::engineer());
        QTRY_VERIFY(rig.root->sheets().currentSheet());
        QPointer<ModalSheet> first = rig.root->sheets().currentSheet();
        // Spying starts after the first sheet is up, so only the change below is counted.
        QSignalSpy requests(rig.app.model.get(), &AppModel::requestedSignInIntentChanged);

        // A different intent swaps the open sheet for one with that intent.
        rig.app.model->setRequestedSignInIntent(SignInIntent::studioOwner());
        QTRY_COMPARE(rig.sheetKey(), RootSheets::signInKey(QStringLiteral("studio-owner")));

        // The first sheet is either deleted or marked gone, and either way no longer counts as
        // shown.
        QVERIFY(first.isNull() || first->isGone());
        // The replaced sheet closed by code: it cleared nothing, and the new one is flagged open.
        QCOMPARE(requests.count(), 1);
        QCOMPARE(rig.app.model->requestedSignInIntent(), std::optional(SignInIntent::studioOwner()));
        QVERIFY(rig.app.model->authenticationSheetOpen());
        auto *second = qobject_cast<SignInSheet *>(rig.root->sheets().currentSheet());
        QVERIFY(second && second->isVisible());
        QCOMPARE(second->intent(), SignInIntent::studioOwner());

        // The same intent again, through the model and then the window, must leave the open sheet
        // as it is.
        rig.app.model->setRequestedSignInIntent(SignInIntent::studioOwner());
        rig.root->requestSignIn(SignInIntent::studioOwner());
        settle();
        // The same sheet object, so it was not closed and rebuilt.
        QCOMPARE(rig.root->sheets().currentSheet(), second);
    }

    void aReauthenticationLinkOpensOneSignInPage()
    {
        WindowRig rig;
        const StoredAccount ada = rig.signedInEngineer(true);
        // Locks the protected account in the store, and the reload makes the model see it locked.
        rig.app.store.lockProtectedAccounts();
        runSync(rig.app.model->reloadState());

        // The reauthentication link names the account and the sign-in provider.
        QVERIFY(rig.app.router.routeRaw(
            QStringLiteral("velbrook-mac://reauth?accountID=%1&provider=google").arg(ada.id)));

        QTRY_VERIFY(rig.app.webSession->isOpen());
        settle();
        // Exactly one browser page opens, at the authorize endpoint.
        QCOMPARE(rig.app.browser.opened.size(), 1);
        QVERIFY(rig.app.browser.opened.constFirst().path().endsWith(QStringLiteral("/auth/v1/authorize")));
        // Cancelling ends the web sign-in, so the model stops loading before the rig's destructor
        // waits on it.
        rig.app.model->cancelWebSignIn();
        QTRY_VERIFY(!rig.app.model->isLoading());
    }

    void removingAnAccountClosesTheBoxAtOnce()
    {
        WindowRig rig;
        const StoredAccount ada = rig.signedInEngineer();
        rig.root->requestAccountRemoval(ada);
        QCOMPARE(rig.sheetKey(), RootSheets::removalKey(ada.id));
        ModalSheet *box = rig.root->sheets().currentSheet();
        QCOMPARE(box->findChild<QLabel *>(QStringLiteral("removalMessage"))->text(),
                 QStringLiteral(
                     "The saved Velbrook session will be removed from Keychain. Delivered receipts stay "
                     "on this Mac."));
        auto *remove = box->findChild<QPushButton *>(QStringLiteral("removeButton"));
        QCOMPARE(remove->text(), QStringLiteral("Remove ") + ada.displayName);

        // The box closes at once, checked with no settle, while the store removal below is
        // awaited.
        QTest::mouseClick(remove, Qt::LeftButton);

        QCOMPARE(rig.sheetKey(), QString());
        QCOMPARE(rig.root->rootSheets().accountPendingRemoval(), std::nullopt);
        QTRY_VERIFY(!rig.app.stored(ada.id).has_value());
        // The saved token is gone from the vault too, not just the stored account.
        QCOMPARE(runSync(rig.app.vault.loadToken(ada.id)), std::nullopt);
    }

    void aRefusedRemovalShowsInTheBannerUntilClicked()
    {
        WindowRig rig;
        const StoredAccount ada = rig.signedInEngineer();
        // A queued job for Ada makes the model refuse to remove her account.
        rig.app.store.mutate(
            [&](CompanionState &state) { state.jobs = {queuedJob(ada.id, rig.app.clock.now())}; });
        runSync(rig.app.model->reloadState());
        // Shown so the banner's visibility and geometry are real.
        rig.showWindow();
        rig.root->requestAccountRemoval(ada);

        QTest::mouseClick(
            rig.root->sheets().currentSheet()->findChild<QPushButton *>(QStringLiteral("removeButton")),
            Qt::LeftButton);

        auto *banner = rig.root->findChild<BannerOverlay *>(QStringLiteral("windowErrorBanner"));
        QTRY_VERIFY(banner->isVisible());
        QCOMPARE(banner->message(),
                 QStringLiteral(
                     "Finish or remove this Engineer’s active deliveries before removing the account."));
        QVERIFY(rig.app.stored(ada.id).has_value());
        // The banner sits 12 px below the top, is at most 620 px wide, and is centred in the
        // central widget.
        QCOMPARE(banner->y(), 12);
        QVERIFY(banner->width() <= 620);
        QCOMPARE(banner->x() + banner->width() / 2, rig.root->centralWidget()->width() / 2);

        // Clicking the banner clears the model's error, and the banner then hides.
        QTest::mouseClick(banner->findChild<ErrorBanner *>(), Qt::LeftButton);

        QCOMPARE(rig.app.model->errorMessage(), std::nullopt);
        QTRY_VERIFY(!banner->isVisible());
    }

    // The reason this window does not upload stays over the errors, which come and go
    // beneath it.
    void theReasonUploadsAreOffStaysAboveTheErrors()
    {
        AppModel::Options options = AppModelRig::fastOptions();
        // A folder in the way makes the model report uploads as off.
        options.queueRunner = QueueRunnerLock::Standing::folderInTheWay;
        WindowRig rig(options);
        rig.showWindow();
        auto *notice = rig.root->findChild<BannerOverlay *>(QStringLiteral("uploadsOffBanner"));
        auto *error = rig.root->findChild<BannerOverlay *>(QStringLiteral("windowErrorBanner"));
        QTRY_VERIFY(notice->isVisible());
        // The strip shows exactly the model's reason.
        const std::optional<QString> reason = rig.app.model->uploadsOffReason();
        QVERIFY(reason);
        QCOMPARE(notice->message(), *reason);
        QVERIFY(!error->isVisible());
        QCOMPARE(notice->y(), 12);
        // It stays for good, so the screens start below it instead of losing their top.
        const auto *content = rig.root->findChild<QSplitter *>();
        // The content splitter starts below the strip, so nothing is hidden behind it.
        QTRY_VERIFY(content->geometry().top() > notice->geometry().bottom());

        // Clicking the strip neither hides it nor clears the model's reason.
        QTest::mouseClick(notice->findChild<ErrorBanner *>(), Qt::LeftButton);
        settle();
        QVERIFY(notice->isVisible());
        QCOMPARE(rig.app.model->uploadsOffReason(), reason);

        const QString other = QStringLiteral("Velbrook could not complete that action. Try again.");
        rig.app.model->setErrorMessage(other);
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->message(), other);
        // An error banner stacks below the strip rather than over it.
        QVERIFY(error->y() > notice->geometry().bottom());
        QTest::mouseClick(error->findChild<ErrorBanner *>(), Qt::LeftButton);
        QCOMPARE(rig.app.model->errorMessage(), std::nullopt);
        QTRY_VERIFY(!error->isVisible());
        QVERIFY(notice->isVisible());
    }

    // Where the file system locks nothing, a refused change says the strip's own sentence:
    // the window shows it once, in the strip; another error still shows beneath.
    void theStripsSentenceIsNotRepeatedAsAnError()
    {
        AppModel::Options options = AppModelRig::fastOptions();
        // With no locks, the uploads-off strip shows the no-locks sentence.
        options.queueRunner = QueueRunnerLock::Standing::noLocks;
        WindowRig rig(options);
        rig.showWindow();
        auto *notice = rig.root->findChild<BannerOverlay *>(QStringLiteral("uploadsOffBanner"));
        auto *error = rig.root->findChild<BannerOverlay *>(QStringLiteral("windowErrorBanner"));
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->message(), LockFileCalls::noLocksMessage());

        // An error equal to the strip's sentence does not show a second time.
        rig.app.model->setErrorMessage(LockFileCalls::noLocksMessage());
        settle();
        QVERIFY(!error->isVisible());
        const QString other = QStringLiteral("Velbrook could not complete that action. Try again.");
        // A different error still shows.
        rig.app.model->setErrorMessage(other);
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->message(), other);
    }

    // A share that comes to wait while the sign-in sheet shows why the sign-in failed: the
    // sheet keeps its error, and the reason uploads are off is in the strip above.
    void aJobThatComesToWaitLeavesTheSignInSheetsError()
    {
        AppModel::Options options = AppModelRig::fastOptions();
        // Another process holds the queue runner, so uploads are off from the start.
        options.queueRunner = QueueRunnerLock::Standing::heldElsewhere;
        WindowRig rig(options);
        // The user exists, but the password typed below is wrong, so the sheet shows a sign-in
        // error.
        rig.app.addEngineerUser(email, 11);
        rig.showWindow();
        auto *notice = rig.root->findChild<BannerOverlay *>(QStringLiteral("uploadsOffBanner"));
        QTRY_VERIFY(notice->isVisible());
        rig.root->requestSignIn(SignInIntent::engineer());
        QTRY_COMPARE(rig.sheetKey(), RootSheets::signInKey(QStringLiteral("engineer")));
        ModalSheet *sheet = rig.root->sheets().currentSheet();
        QTest::keyClicks(sheet->findChild<QLineEdit *>(QStringLiteral("emailField")), email);
        auto *password = sheet->findChild<QLineEdit *>(QStringLiteral("passwordField"));
        QTest::keyClicks(password, QStringLiteral("mistyped"));
        QTest::keyClick(password, Qt::Key_Return);
        auto *sheetError = sheet->findChild<ErrorBanner *>(QStringLiteral("sheetErrorBanner"));
        QTRY_VERIFY(sheetError->isVisible());
        const QString signInError = sheetError->message();
        QVERIFY(!signInError.isEmpty());

        // A queued job plus an upload link make a share wait while the sheet is up.
        rig.app.store.mutate([&](CompanionState &state) {
            state.jobs = {queuedJob(QStringLiteral("u-1"), rig.app.clock.now())};
        });
        QVERIFY(rig.app.router.routeRaw(QStringLiteral("velbrook-mac://upload")));
        QSignalSpy reloads(rig.app.model.get(), &AppModel::stateReloaded);
        // Two reloads, so the waiting job has reached the model and the window.
        QTRY_VERIFY(reloads.size() >= 2);
        settle();
        // The same sheet keeps the same error, and the waiting job's reason goes only to the
        // strip.
        QCOMPARE(rig.root->sheets().currentSheet(), sheet);
        QVERIFY(sheetError->isVisible());
        QCOMPARE(sheetError->message(), signInError);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->message(), rig.app.model->uploadsOffReason().value());
        QVERIFY(notice->message().startsWith(QStringLiteral("Another Velbrook")));
    }

    // --- Sidebar and account menu -------------------------------------------------------

    void theFooterSaysWhatMatters_data()
    {
        // For "absent" the account's needsReauthentication is left unset; "false" and "true" set
        // it.
        QTest::addColumn<QString>("account"); // "none", or needsReauthentication: "absent", "false", "true"
        QTest::addColumn<bool>("processing");
        QTest::addColumn<QString>("status");
        QTest::newRow("no account") << "none" << false << ShellStrings::finderExtensionReady();
        QTest::newRow("reauthentication not set")
            << "absent" << false << ShellStrings::finderExtensionReady();
        QTest::newRow("reauthentication false") << "false" << false << ShellStrings::finderExtensionReady();
        QTest::newRow("reauthentication true") << "true" << false << ShellStrings::signInToReconnect();
        QTest::newRow("delivering wins") << "true" << true << ShellStrings::deliveringFiles();
    }

    void theFooterSaysWhatMatters()
    {
        QFETCH(QString, account);
        QFETCH(bool, processing);
        QFETCH(QString, status);
        WindowRig rig;
        if (account != QStringLiteral("none")) {
            StoredAccount ada = plainAccount(QStringLiteral("ada"), true, rig.app.clock.now());
            // Only "false" and "true" assign the flag; "absent" keeps plainAccount's default.
            if (account != QStringLiteral("absent")) {
                ada.needsReauthentication = account == QStringLiteral("true");
            }
            rig.storedAccount(ada);
            runSync(rig.app.model->selectAccount(ada));
        }
        if (processing) {
            // 500 ms per job keeps processing going long enough to see the delivering status.
            rig.app.processor.duration = std::chrono::milliseconds(500);
            rig.app.store.mutate([&](CompanionState &state) {
                state.jobs = {queuedJob(QStringLiteral("ada"), rig.app.clock.now())};
            });
            runSync(rig.app.model->reloadState());
            // Starts the queue now rather than waiting for a poll.
            rig.app.model->processQueueIfNeeded();
        }

        auto *label = rig.root->findChild<QLabel *>(QStringLiteral("sidebarStatus"));
        QTRY_COMPARE(label->text(), status);
        // The dot is the accent colour only while delivering, and the success colour otherwise,
        // even when sign-in is needed.
        QCOMPARE(rig.root->findChild<StatusDot *>()->color(),
                 processing ? PaletteColor::accent : PaletteColor::success);
        if (account == QStringLiteral("true")) {
            QCOMPARE(rig.root->findChild<ElidedLabel *>(QStringLiteral("sidebarAccountDetail"))->text(),
                     ShellStrings::locked());
        }
        // The account block shows only when an account is selected.
        QCOMPARE(
            rig.root->findChild<QWidget *>(QStringLiteral("sidebarAccount"))->isVisibleTo(rig.root.get()),
            account != QStringLiteral("none"));
        if (processing) {
            // Waits for the job to finish before the rig is torn down.
            QTRY_VERIFY(!rig.app.model->isProcessingUploads());
        }
    }

    void theMenuListsTheAccountsWithTheirNamesAsTyped()
    {
        WindowRig rig;
        auto *button = rig.root->findChild<AccountMenuButton *>();
        // With no accounts the button reads "Sign In" and the menu offers only the two add
        // entries.
        QCOMPARE(button->text(), QStringLiteral("Sign In"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Account: Sign In"));
        QCOMPARE(button->toolTip(), QStringLiteral("Switch Velbrook account"));
        QMenu *menu = rig.openAccountMenu();
        QCOMPARE(entries(menu),
                 QStringList({QStringLiteral("Add Engineer Account…"), QStringLiteral("Add Studio Owner…")}));
        menu->close();

        // Ampersands test mnemonic escaping: Qt reads a single "&" in widget text as a shortcut
        // marker.
        StoredAccount tom = plainAccount(QStringLiteral("tom"), true, rig.app.clock.now());
        tom.displayName = QStringLiteral("Tom & Jerry");
        tom.email = QStringLiteral("tom&jerry@example.com");
        rig.storedAccount(plainAccount(QStringLiteral("ada"), true, rig.app.clock.now()));
        rig.storedAccount(tom);
        runSync(rig.app.model->selectAccount(tom));
        // The accessible name keeps the email as typed, while the button text doubles the "&" so
        // it shows literally.
        QTRY_COMPARE(button->accessibleName(), QStringLiteral("Account: tom&jerry@example.com"));
        // The button shows the selected account's email, not its display name.
        QCOMPARE(button->text(), QStringLiteral("tom&&jerry@example.com"));

        menu = rig.openAccountMenu();

        // Sorted under a section title, followed by the add entries and a remove entry for the
        // selected account, each with "&" doubled.
        QCOMPARE(entries(menu),
                 QStringList({QStringLiteral("Accounts on This Mac"), QStringLiteral("ada"),
                              QStringLiteral("Tom && Jerry"), QStringLiteral("Add Engineer Account…"),
                              QStringLiteral("Add Studio Owner…"), QStringLiteral("Remove Tom && Jerry…")}));
        for (const QAction *action : menu->actions()) {
            // No entry may carry a mnemonic, which proves every "&" is escaped.
            QVERIFY2(QKeySequence::mnemonic(action->text()).isEmpty(), qPrintable(action->text()));
        }
        menu->close();
    }

    void aLockedEngineerIsUnlockedFirstAndALockedOwnerSelectedAtOnce()
    {
        WindowRig rig;
        const StoredAccount ada = rig.signedInEngineer();
        StoredAccount locked = plainAccount(QStringLiteral("kim"), true, rig.app.clock.now());
        locked.needsReauthentication = true;
        StoredAccount owner = plainAccount(QStringLiteral("owner"), false, rig.app.clock.now());
        owner.needsReauthentication = true;
        rig.storedAccount(locked);
        rig.storedAccount(owner);

        QMenu *menu = rig.openAccountMenu();
        // A locked engineer opens the unlock sheet, and the selection stays on Ada until the
        // unlock succeeds.
        entry(menu, QStringLiteral("account:kim"))->trigger();
        menu->close();

        QCOMPARE(rig.sheetKey(), RootSheets::unlockKey(QStringLiteral("kim")));
        settle();
        QCOMPARE(rig.app.model->selectedAccountID(), std::optional(ada.id));

        // Escape closes the unlock sheet and forgets which account it was for.
        QTest::keyClick(rig.root->sheets().currentSheet(), Qt::Key_Escape);
        QCOMPARE(rig.root->rootSheets().unlockAccount(), std::nullopt);
        menu = rig.openAccountMenu();
        // A locked owner is selected at once, with no sheet.
        entry(menu, QStringLiteral("account:owner"))->trigger();
        menu->close();

        QTRY_COMPARE(rig.app.model->selectedAccountID(), std::optional(QStringLiteral("owner")));
        QCOMPARE(rig.sheetKey(), QString());
        // The sidebar heading follows the new selection.
        QTRY_COMPARE(rig.root->findChild<QLabel *>(QStringLiteral("sidebarAccountHeading"))->text(),
                     ShellStrings::activeAccount());
    }

    void anOpenMenuSurvivesThePoll()
    {
        WindowRig rig;
        rig.signedInEngineer();
        rig.showWindow();
        QMenu *menu = rig.openAccountMenu();
        // Snapshot of the action objects, to compare after several polls.
        const QList<QAction *> shown = menu->actions();
        QListWidget *list = rig.root->findChild<QListWidget *>();
        // Row 1 is deliveries, which the polls must not reset.
        list->setCurrentRow(1);
        QSignalSpy reloaded(rig.app.model.get(), &AppModel::stateReloaded);

        // Five reloads from the model's polling while the menu is open.
        QTRY_VERIFY(reloaded.count() >= 5);
        settle();

        QVERIFY(menu->isVisible());
        // The same action objects, so the menu was not rebuilt under the user.
        QCOMPARE(menu->actions(), shown);
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(rig.root->destination(), SidebarDestination::deliveries);
        menu->close();
    }

    // --- As a user sees it --------------------------------------------------------------

    void theWindowAsUsersSeeIt_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("dark");
        // Four scenes in each palette give eight rows.
        for (const char *scene : {"no-account", "engineer", "locked-with-error", "uploads-off-with-error"}) {
            QTest::addRow("%s light", scene) << QString::fromLatin1(scene) << false;
            QTest::addRow("%s dark", scene) << QString::fromLatin1(scene) << true;
        }
    }

    void theWindowAsUsersSeeIt()
    {
        QFETCH(QString, scene);
        QFETCH(bool, dark);
        AppModel::Options options = AppModelRig::fastOptions();
        if (scene == QStringLiteral("uploads-off-with-error")) {
            // Only this scene holds the queue runner elsewhere, so its strip shows above the
            // error.
            options.queueRunner = QueueRunnerLock::Standing::heldElsewhere;
        }
        WindowRig rig(options);
        if (scene == QStringLiteral("engineer") || scene == QStringLiteral("locked-with-error")) {
            // "locked-with-error" signs in a protected account, and the clock step below locks it.
            rig.signedInEngineer(scene == QStringLiteral("locked-with-error"));
        }
        if (scene.endsWith(QStringLiteral("-with-error"))) {
            if (scene == QStringLiteral("locked-with-error")) {
                rig.app.clock.advance(StoredAccount::unlockWindowSeconds);
            }
            // Both error scenes show the same sign-in service error.
            rig.app.model->setErrorMessage(QStringLiteral(
                "Velbrook could not reach the sign-in service. Check your connection and try again."));
        }
        rig.root->setPalette(dark ? darkPalette() : lightPalette());
        rig.showWindow();
        // Settles, waits out any load, then settles again so the window reflects the load's end.
        settle();
        QTRY_VERIFY(!rig.app.model->isLoading());
        settle();

        // The window keeps an 840 by 580 minimum, and the sidebar stays between 210 and 280 px
        // wide.
        QCOMPARE(rig.root->minimumSize(), QSize(840, 580));
        QVERIFY(rig.root->width() >= 840);
        auto *sidebar = rig.root->findChild<Sidebar *>();
        QVERIFY(sidebar->width() >= 210 && sidebar->width() <= 280);
        verifyPlainAndUnclipped(*rig.root);
        // Checks inside verifyPlainAndUnclipped return only from that helper, so a failure is
        // caught here before screenshots are saved.
        if (QTest::currentTestFailed()) {
            return;
        }
        // Named by scene and palette, for example "root-engineer-dark".
        saveScreenshot(*rig.root, QStringLiteral("root-") + scene +
                                      (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
        // Only the engineer scene also captures the account menu and the removal box for its
        // selected account.
        if (scene == QStringLiteral("engineer")) {
            QMenu *menu = rig.openAccountMenu();
            menu->setPalette(dark ? darkPalette() : lightPalette());
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            saveScreenshot(*menu, QStringLiteral("root-account-menu") +
                                      (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
            menu->close();
            rig.root->requestAccountRemoval(*rig.app.model->selectedAccount());
            ModalSheet *box = rig.root->sheets().currentSheet();
            // The box gets the palette on its own, as the window's was set earlier on the root
            // only.
            box->setPalette(dark ? darkPalette() : lightPalette());
            QVERIFY(QTest::qWaitForWindowExposed(box));
            verifyPlainAndUnclipped(*box);
            saveScreenshot(*box, QStringLiteral("root-removal") +
                                     (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
            // Rejecting closes the box without removing the account.
            box->reject();
        }
    }
};

// QTEST_MAIN builds the application and runs each private slot; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestRootView)
#include "TestRootView.moc"

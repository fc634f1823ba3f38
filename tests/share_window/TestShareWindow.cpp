/*
 * Drives ShareWindow through a ShareWindowRig that seeds the fake service world, stages shared
 * files of given sizes, opens the window and can reach any Phase of the view model. Each test
 * finds widgets by object name and compares them with the model's phase, password and code, and
 * with the rig's counts of cancellations, finishes and password grants. Layout tests resize the
 * window and let the layouts settle. They then check that only the inner list scrolls, that key
 * widgets are wholly in view and that no label or button is cut short. Several save screenshots in
 * light and dark palettes.
 */
#include "ShareWindowRig.h"

#include "client/MacMfaRequired.h"
#include "share_extension/ShareStrings.h"
#include "share_window/DestinationReceipt.h"
#include "share_window/ShareAccountRow.h"
#include "share_window/ShareEmptyStateCard.h"
#include "share_window/ShareFileRow.h"
#include "share_window/ShareHeader.h"
#include "share_window/ShareStepHeader.h"
#include "share_window/ShareUnlockView.h"
#include "share_window/SymbolButton.h"
#include "share_window/VerificationCodeField.h"
#include "support/PrivateBus.h"
#include "ui_kit/AccountAvatar.h"
#include "ui_kit/ElidedLabel.h"
#include "ui_kit/ErrorBanner.h"
#include "ui_kit/KitLook.h"
#include "ui_kit/StatusPill.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

using namespace velbrook;
using namespace velbrook::test;

using Phase = ShareViewModel::Phase;
using Prepare = std::function<void(ShareWindowRig &)>;
// Lets a per-row setup function travel through a QTest data column, as everyPageLightAndDark
// needs.
Q_DECLARE_METATYPE(Prepare)

namespace {

// A locked Engineer whose sign-in asks for a code, on the unlock step with the password
// sent: the screen now asks for the code. The window has `size` when one is given.
void reachCodeEntry(ShareWindowRig &rig, QSize size = {})
{
    // The seeded engineer and the booking share the id 11, and max.factorId yields the code
    // verified below.
    const doubles::MfaAccount max = rig.world.seedMfaEngineer(ShareWindowRig::email, rig.password, {11});
    rig.world.seedBooking(511, 11, QStringLiteral("Mara"));
    MacAuthenticationContext context;
    context.requiresEngineerProfile = true;
    context.requiresPasswordOnSwitch = true;
    // Signing in throws MacMfaRequired for this account. Catching it lets the code be verified
    // next, which completes the sign-in.
    try {
        runSync(rig.client->signIn(ShareWindowRig::email, rig.password, context));
    } catch (const MacMfaRequired &) {
    }
    runSync(rig.client->verifyMfa(rig.world.auth.totpCode(max.factorId)));
    // Moving the fake clock past the unlock window locks the stored account, so the share opens on
    // the unlock step.
    rig.clock.advance(StoredAccount::unlockWindowSeconds + 1);
    rig.share({12});
    rig.open();
    // The default, invalid size leaves the window as it opened.
    if (size.isValid()) {
        rig.window->resize(size);
    }
    QTRY_COMPARE(rig.model->phase(), Phase::unlockAccount);
    auto *password = rig.find<QLineEdit>(QStringLiteral("passwordField"));
    QTest::keyClicks(password, rig.password);
    QTest::keyClick(password, Qt::Key_Return);
    // The phase is read again once requiresMfa turns true: the step must still be unlock, now
    // asking for the code.
    QTRY_VERIFY(rig.model->requiresMfa());
    QTRY_COMPARE(rig.model->phase(), Phase::unlockAccount);
}

// Types any text, as a keyboard layout of its script would: QTest::keyClicks takes
// Latin-1 only.
void type(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // Key_unknown carrying the character as its text reaches the field as typed input, one
        // event per character, whatever the script.
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A web sign-in asked for and held open: the app is being opened.
void holdWebSignIn(ShareWindowRig &rig)
{
    // Holding the hand-off keeps isOpeningApp true for the checks that follow.
    rig.holdHandOff = true;
    QTest::mouseClick(rig.find<QPushButton>(QStringLiteral("googleButton")), Qt::LeftButton);
    QTRY_VERIFY(rig.model->isOpeningApp());
}

QString footerShown(const ShareWindow &window)
{
    QStringList shown;
    for (const QString &name : {QStringLiteral("privacyNote"), QStringLiteral("backButton"),
                                QStringLiteral("changeEngineerButton"), QStringLiteral("sendButton")}) {
        // isHidden rather than isVisible, so the answer does not depend on whether the window is
        // on screen. Names join in this fixed order, for example "backButton sendButton" on
        // confirm.
        if (!window.footer()->findChild<QWidget *>(name)->isHidden()) {
            shown.append(name);
        }
    }
    return shown.join(u' ');
}

// Lets the layouts catch up with the last change, as the event loop does before the
// window is next painted.
void settle()
{
    // Several rounds, since one layout pass can post further layout requests to parents and
    // children.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// What a person sees of the window: plain outside text, nothing cut short.
void checkNothingClipped(const ShareWindow &window)
{
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        // Every label, shown or hidden, must be plain text, so outside strings such as "<i>x</i>"
        // never render as markup.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        if (!label->isVisible()) {
            continue;
        }
        if (label->wordWrap()) {
            // A wrapping label needs the height its text takes at its current width; a single-line
            // label needs its hinted width.
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        } else {
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
    }
    for (const QPushButton *button : window.findChildren<QPushButton *>()) {
        if (button->isVisible()) {
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->accessibleName()));
            QVERIFY2(button->height() >= button->sizeHint().height(), qPrintable(button->accessibleName()));
        }
    }
    // Elided lines may be shortened, never cut through.
    for (const ElidedLabel *line : window.findChildren<ElidedLabel *>()) {
        if (line->isVisible()) {
            QVERIFY2(line->height() >= line->sizeHint().height(), qPrintable(line->text()));
        }
    }
    for (const AccountAvatar *avatar : window.findChildren<AccountAvatar *>()) {
        if (avatar->isVisible()) {
            // An avatar must be exactly its hinted size, neither stretched nor squeezed.
            QCOMPARE(avatar->size(), avatar->sizeHint());
        }
    }
}

// The scroller a page of the window sits in.
QScrollArea *scrollerOf(QWidget *page)
{
    // Two levels up: the page sits in the scroll area's viewport, whose parent is the QScrollArea.
    // qobject_cast gives null otherwise.
    return qobject_cast<QScrollArea *>(page->parentWidget()->parentWidget());
}

// Whether all of `widget` is on screen inside `window` (no scroller hides any of it).
bool wholeInView(const QWidget *widget, const QWidget *window)
{
    if (!widget->isVisible()) {
        return false;
    }
    // visibleRegion leaves out what ancestors clip, so an equal bounding rect means no scroller
    // hid any of the widget. The second test catches a widget lying past the window's edges.
    return widget->visibleRegion().boundingRect() == widget->rect() &&
           window->rect().contains(QRect(widget->mapTo(window, QPoint()), widget->size()));
}

// How many rows' worth of `rows` the list shows: a row half in view counts one half.
qreal rowsInView(const QList<ShareSessionRow *> &rows)
{
    qreal shown = 0;
    for (const ShareSessionRow *row : rows) {
        if (row->isVisible()) {
            // A 40-pixel row with 20 pixels in view adds 0.5.
            shown += qreal(row->visibleRegion().boundingRect().height()) / row->height();
        }
    }
    return shown;
}

// A Studio's month of sessions, with long names in several scripts.
QList<doubles::FakeVelbrookService::Booking> manySessions(const ShareWindowRig &rig, int count)
{
    // Four artists in turn, so with 30 sessions the orchestra falls on indexes 2, 6, …, 26: seven
    // rows.
    const QStringList artists{QStringLiteral("Zoë Ångström-Nakamura"), QStringLiteral("Мария Соколова"),
                              QStringLiteral("The Long Winter Orchestra and Friends of the Valley"),
                              QStringLiteral("李小龍")};
    QList<doubles::FakeVelbrookService::Booking> bookings;
    for (int index = 0; index < count; ++index) {
        auto booking =
            rig.booking(600 + index, artists[index % artists.size()] + u' ' + QString::number(index));
        // Every third booking (indexes 0, 3, 6, …) is held for payment.
        booking.heldForPayment = index % 3 == 0;
        bookings.append(booking);
    }
    return bookings;
}

// The window's size a user opens it at and the smallest it can be made.
void addWindowSizeRows()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("opening size") << QSize(520, 380);
    QTest::newRow("smallest") << QSize(440, 320);
}

} // namespace

class TestShareWindow : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls this before the application exists, so the screenshot look applies from the
    // first widget.
    static void initMain() { prepareScreenshotLook(); }

private slots:
    void initTestCase()
    {
        // Without a private bus, failing here stops the whole case at once instead of test by
        // test.
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
        applyScreenshotFont();
    }

    void frameFollowsThePhase_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("closeName");
        QTest::addColumn<bool>("closeEnabled");

        // Every phase except chooseSession and confirm shows only the privacy note in the footer.
        const QString note = QStringLiteral("privacyNote");
        const QString oneFile = QStringLiteral("1 file · 12 bytes");
        const QString cancel = QStringLiteral("Cancel");
        QTest::newRow("loadingFiles")
            << Phase::loadingFiles << note << QStringLiteral("Preparing Finder selection") << cancel << true;
        QTest::newRow("needsAppSetup") << Phase::needsAppSetup << note << oneFile << cancel << true;
        QTest::newRow("chooseAccount") << Phase::chooseAccount << note << oneFile << cancel << true;
        QTest::newRow("unlockAccount") << Phase::unlockAccount << note << oneFile << cancel << true;
        QTest::newRow("loadingSessions") << Phase::loadingSessions << note << oneFile << cancel << true;
        QTest::newRow("chooseSession")
            << Phase::chooseSession << QStringLiteral("changeEngineerButton") << oneFile << cancel << true;
        QTest::newRow("confirm") << Phase::confirm << QStringLiteral("backButton sendButton") << oneFile
                                 << cancel << true;
        // While queuing, Close is disabled: nothing may cut the staging short.
        QTest::newRow("queuing") << Phase::queuing << note << oneFile << cancel << false;
        // Once queued, the close button reads Close instead of Cancel.
        QTest::newRow("queued") << Phase::queued << note << oneFile << QStringLiteral("Close") << true;
        // The empty file failed the intake: no file is held, and none is being prepared.
        QTest::newRow("failed") << Phase::failed << note << QString() << cancel << true;
    }

    void frameFollowsThePhase()
    {
        QFETCH(Phase, phase);
        QFETCH(QString, footer);
        QFETCH(QString, subtitle);
        QFETCH(QString, closeName);
        QFETCH(bool, closeEnabled);
        ShareWindowRig rig;
        // reach can fail a check inside it; the test then stops rather than reading a page the
        // window never reached.
        rig.reach(phase);
        if (QTest::currentTestFailed()) {
            return;
        }

        QCOMPARE(rig.window->currentPage(), rig.window->page(phase));
        QCOMPARE(footerShown(*rig.window), footer);
        const auto *subtitleLabel = rig.find<QLabel>(QStringLiteral("subtitle"));
        QCOMPARE(subtitleLabel->text(), subtitle);
        // An empty subtitle, as on the failed step, must also be hidden.
        QCOMPARE(subtitleLabel->isVisible(), !subtitle.isEmpty());
        const SymbolButton *close = rig.window->header()->closeButton();
        QCOMPARE(close->accessibleName(), closeName);
        QCOMPARE(close->isEnabled(), closeEnabled);
        QCOMPARE(rig.window->windowTitle(), QStringLiteral("Send to Velbrook"));
    }

    void subtitleCountsFilesInThePlural()
    {
        ShareWindowRig rig;
        // 12 + 988 = 1000 bytes, shown as "1 KB".
        rig.reach(Phase::needsAppSetup, {12, 988});
        QCOMPARE(rig.find<QLabel>(QStringLiteral("subtitle"))->text(), QStringLiteral("2 files · 1 KB"));
    }

    void outsideTextShowsAsItIs()
    {
        ShareWindowRig rig;
        const QString markup = QStringLiteral("<i>x</i>");
        // An artist name made of markup must show as its literal characters on the row and on the
        // receipt.
        rig.engineerWithSessions({rig.booking(511, markup)});
        rig.share({12});
        rig.open();
        rig.clickFirstSession();

        const auto *row = rig.window->findChild<ShareSessionRow *>();
        const auto *artist = row->findChild<ElidedLabel *>(QStringLiteral("artistName"));
        QCOMPARE(artist->text(), markup);
        // displayedText is what the elided line paints; it equals the raw text, so nothing was cut
        // or interpreted.
        QCOMPARE(artist->displayedText(), markup);
        QTRY_COMPARE(rig.model->phase(), Phase::confirm);
        QCOMPARE(rig.window->findChild<DestinationReceipt *>()->artist(), markup);
        settle();
        checkNothingClipped(*rig.window);
    }

    void unlockButtonFollowsTheInput_data()
    {
        QTest::addColumn<bool>("code");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("opening");
        QTest::addColumn<bool>("enabled");

        QTest::newRow("no password") << false << QString() << false << false;
        // Spaces count as a password: only an empty field disables the button.
        QTest::newRow("spaces are a password") << false << QStringLiteral("   ") << false << true;
        QTest::newRow("password") << false << QStringLiteral("secret1") << false << true;
        // While the app is opening, the button stays disabled whatever was typed.
        QTest::newRow("password while the app opens") << false << QStringLiteral("secret1") << true << false;
        // A code needs all six digits.
        QTest::newRow("five digits") << true << QStringLiteral("12345") << false << false;
        QTest::newRow("six digits") << true << QStringLiteral("123456") << false << true;
        QTest::newRow("six digits while the app opens") << true << QStringLiteral("123456") << true << false;
    }

    void unlockButtonFollowsTheInput()
    {
        QFETCH(bool, code);
        QFETCH(QString, typed);
        QFETCH(bool, opening);
        QFETCH(bool, enabled);
        ShareWindowRig rig;
        if (code) {
            reachCodeEntry(rig);
        } else {
            rig.reach(Phase::unlockAccount);
        }
        if (QTest::currentTestFailed()) {
            return;
        }
        // The unlock page is a ShareUnlockView, which holds the button read below.
        auto *view = static_cast<ShareUnlockView *>(rig.window->page(Phase::unlockAccount));
        QCOMPARE(view->unlockButton()->text(),
                 code ? QStringLiteral("Verify") : QStringLiteral("Unlock Sessions"));
        QLineEdit *field =
            rig.find<QLineEdit>(code ? QStringLiteral("codeField") : QStringLiteral("passwordField"));
        QVERIFY(field->isVisible());
        if (opening) {
            // Held before typing, so the keys arrive while the app is opening.
            holdWebSignIn(rig);
        }

        QTest::keyClicks(field, typed);

        // Typed text reaches the model as the password, or as the verification code on the code
        // step.
        QCOMPARE(code ? rig.model->verificationCode() : rig.model->password(), typed);
        QCOMPARE(view->unlockButton()->isEnabled(), enabled);
        // Both providers for every account, Google first, under their own names.
        const auto *google = rig.find<QPushButton>(QStringLiteral("googleButton"));
        const auto *apple = rig.find<QPushButton>(QStringLiteral("appleButton"));
        QVERIFY(google->y() < apple->y());
        QCOMPARE(google->accessibleName(), QStringLiteral("Continue with Google in Velbrook"));
        QCOMPARE(apple->accessibleName(), QStringLiteral("Continue with Apple in Velbrook"));
        QCOMPARE(
            google->findChild<QLabel *>(QStringLiteral("googleMark"))->palette().color(QPalette::ButtonText),
            QColor(0x42, 0x85, 0xf5));
        // Both provider buttons are disabled while the app opens, so a second sign-in cannot be
        // started.
        QCOMPARE(google->isEnabled(), !opening);
        QCOMPARE(apple->isEnabled(), !opening);
    }

    void returnAsksForOneUnlock_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("opening");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("grants");

        const QString field = QStringLiteral("passwordField");
        const QString other = QStringLiteral("chooseAnotherButton");
        QTest::newRow("in the field") << field << QStringLiteral("secret1") << false << 1 << 1;
        // The button is disabled, yet Return in the field still asks; the model knows
        // there is nothing to send.
        QTest::newRow("in the empty field") << field << QString() << false << 1 << 0;
        QTest::newRow("in the field while the app opens")
            << field << QStringLiteral("secret1") << true << 1 << 1;
        QTest::newRow("elsewhere on the page") << other << QStringLiteral("secret1") << false << 1 << 1;
        // With focus away from the field and the button disabled, Return asks nothing.
        QTest::newRow("elsewhere, button disabled") << other << QString() << false << 0 << 0;
    }

    void returnAsksForOneUnlock()
    {
        QFETCH(QString, focus);
        QFETCH(QString, typed);
        QFETCH(bool, opening);
        QFETCH(int, requests);
        QFETCH(int, grants);
        ShareWindowRig rig;
        rig.reach(Phase::unlockAccount);
        if (QTest::currentTestFailed()) {
            return;
        }
        // Focus and key events need the window to be active.
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        QTest::keyClicks(rig.find<QLineEdit>(QStringLiteral("passwordField")), typed);
        if (opening) {
            holdWebSignIn(rig);
        }
        auto *view = static_cast<ShareUnlockView *>(rig.window->page(Phase::unlockAccount));
        QSignalSpy asked(view, &ShareUnlockView::unlockRequested);
        QWidget *target = rig.find<QWidget>(focus);
        target->setFocus();

        QTest::keyClick(target, Qt::Key_Return);

        QCOMPARE(asked.count(), requests);
        // QTRY, because the grant arrives after the request rather than with it.
        QTRY_COMPARE(rig.passwordGrants(), grants);
        if (grants > 0) {
            // The stored account has no user at the service: the unlock fails in words.
            QTRY_VERIFY(rig.model->errorMessage().has_value());
            // After the failed unlock, the step stays on unlock to show the message.
            QCOMPARE(rig.model->phase(), Phase::unlockAccount);
        }
    }

    void codeFieldKeepsSixAsciiDigits_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("code");

        // Spaces, hyphens and letters are dropped; only the ASCII digits 0–9 stay.
        QTest::newRow("spaces and a hyphen") << QStringLiteral("12 34-56") << QStringLiteral("123456");
        // Input past six digits is cut to the first six.
        QTest::newRow("seven digits") << QStringLiteral("1234567") << QStringLiteral("123456");
        // Digits from other scripts are dropped entirely, leaving an empty code.
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("١٢٣٤٥٦") << QString();
        QTest::newRow("fullwidth digits") << QStringLiteral("１２３") << QString();
        QTest::newRow("letters between") << QStringLiteral("a1b2c3") << QStringLiteral("123");
    }

    void codeFieldKeepsSixAsciiDigits()
    {
        QFETCH(QString, input);
        QFETCH(QString, code);

        // Each row runs twice, typed character by character and pasted in one insert, since the
        // two paths reach the field differently.
        for (const bool pasted : {false, true}) {
            VerificationCodeField field;
            QSignalSpy edited(&field, &VerificationCodeField::codeEdited);
            if (pasted) {
                field.insert(input);
            } else {
                type(&field, input);
            }
            QCOMPARE(field.text(), code);
            QVERIFY(!edited.isEmpty());
            // The last codeEdited signal carries the filtered code, not the raw input.
            QCOMPARE(edited.last().constFirst().toString(), code);
        }
    }

    void closingAsksTheModelOnce_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("cancelled");
        QTest::addColumn<int>("finished");

        // Three ways of closing times three phases: nine rows.
        for (const QString &how :
             {QStringLiteral("Escape"), QStringLiteral("window"), QStringLiteral("button")}) {
            // On setup, closing cancels once and finishes nothing. Once queued, it finishes
            // instead of cancelling.
            QTest::addRow("setup, %s", qPrintable(how)) << Phase::needsAppSetup << how << 1 << 1 << 0;
            // Nothing may cut the staging short.
            QTest::addRow("queuing, %s", qPrintable(how)) << Phase::queuing << how << 0 << 0 << 0;
            QTest::addRow("queued, %s", qPrintable(how)) << Phase::queued << how << 1 << 0 << 1;
        }
    }

    void closingAsksTheModelOnce()
    {
        QFETCH(Phase, phase);
        QFETCH(QString, how);
        QFETCH(int, requests);
        QFETCH(int, cancelled);
        QFETCH(int, finished);
        ShareWindowRig rig;
        rig.reach(phase);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        QSignalSpy asked(rig.window.get(), &ShareWindow::closeRequested);

        if (how == u"Escape") {
            QTest::keyClick(rig.window.get(), Qt::Key_Escape);
        } else if (how == u"window") {
            rig.window->close();
        } else {
            QTest::mouseClick(rig.window->header()->closeButton(), Qt::LeftButton);
        }

        QCOMPARE(asked.count(), requests);
        // QTRY, because a cancellation may be recorded after the close request returns.
        QTRY_COMPARE(rig.cancellations.size(), cancelled);
        QCOMPARE(rig.finished, finished);
        // The window stays until the program ends the request.
        QVERIFY(rig.window->isVisible());
        if (cancelled > 0) {
            // A cancelled share leaves no share folder behind.
            QVERIFY(!QFileInfo::exists(rig.shareFolder()));
        }
    }

    void closingWhileReadingLeavesNoCopy()
    {
        ShareWindowRig rig;
        rig.reach(Phase::loadingFiles);
        QSignalSpy asked(rig.window.get(), &ShareWindow::closeRequested);

        // Closing while the files are still being read must cancel the copy under way.
        rig.window->close();

        QCOMPARE(asked.count(), 1);
        QCOMPARE(rig.cancellations.size(), 1);
        // The copy under way ends, and nothing of it stays behind.
        QTRY_VERIFY(rig.model->phase() != Phase::loadingFiles);
        QVERIFY(!QFileInfo::exists(rig.shareFolder()));
        // The incoming root itself must be empty, so no partial copy or lock file remains.
        QCOMPARE(QDir(rig.store.incomingRootURL().toLocalFile())
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
        // Still one cancellation after the copy ends: ending the copy does not count as a second
        // cancel.
        QCOMPARE(rig.cancellations.size(), 1);
        QCOMPARE(rig.finished, 0);
    }

    void accountThatLocksLeavesTheConfirmStep()
    {
        ShareWindowRig rig;
        rig.engineerWithSessions({rig.booking(511, QStringLiteral("Mara"))}, true);
        rig.share({12});
        rig.open(std::chrono::milliseconds(10));
        rig.clickFirstSession();
        QTRY_COMPARE(rig.model->phase(), Phase::confirm);

        // Moving the clock past the unlock window locks the account while confirm is showing; the
        // next check returns the user to unlock with a banner.
        rig.clock.advance(StoredAccount::unlockWindowSeconds + 1);

        QTRY_COMPARE(rig.model->phase(), Phase::unlockAccount);
        const auto *banner = rig.window->page(Phase::unlockAccount)->findChild<ErrorBanner *>();
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->message(), QStringLiteral("This account has locked. Sign in again to continue."));
    }

    void checksEndWithTheWindow()
    {
        ShareWindowRig rig;
        rig.engineerWithSessions({rig.booking(511, QStringLiteral("Mara"))}, true);
        rig.share({12});
        rig.open(std::chrono::milliseconds(10));
        rig.clickFirstSession();
        QTRY_COMPARE(rig.model->phase(), Phase::confirm);

        // With the window gone, passing the unlock window must leave the model untouched. 150 ms
        // is fifteen of the 10 ms intervals given to open.
        rig.window.reset();
        rig.clock.advance(StoredAccount::unlockWindowSeconds + 1);
        QTest::qWait(150);

        QCOMPARE(rig.model->phase(), Phase::confirm);
    }

    void confirmListsWhereAndWhatGoes()
    {
        ShareWindowRig rig;
        rig.engineerWithSessions({rig.booking(511, QStringLiteral("Mara"))});
        // Files of 12 and 3000 bytes. The 3000-byte file shows as "3 KB", and so does the
        // 3012-byte total.
        rig.share({12, 3000});
        rig.open();
        rig.clickFirstSession();
        QTRY_COMPARE(rig.model->phase(), Phase::confirm);

        const auto *receipt = rig.window->findChild<DestinationReceipt *>();
        QCOMPARE(receipt->engineer(), rig.model->selectedAccount()->displayName);
        QCOMPARE(receipt->artist(), QStringLiteral("Mara"));
        QCOMPARE(receipt->session(), formattedSessionDate(rig.model->selectedSession()->sessionDate));
        QCOMPARE(receipt->fileCount(), QStringLiteral("2"));
        QStringList rows;
        for (const ShareFileRow *row : rig.window->findChildren<ShareFileRow *>()) {
            rows.append(row->name() + u' ' + row->size());
        }
        // Sorted, so the check does not depend on the order the rows were made in.
        rows.sort();
        QCOMPARE(rows,
                 (QStringList{QStringLiteral("Take 1.wav 12 bytes"), QStringLiteral("Take 2.wav 3 KB")}));
        QCOMPARE(rig.find<QLabel>(QStringLiteral("totalBytes"))->text(), QStringLiteral("3 KB"));
        // Not held for payment: no notice.
        QVERIFY(rig.find<QWidget>(QStringLiteral("holdNotice"))->isHidden());
    }

    void sessionListSaysWhyItIsEmpty()
    {
        ShareWindowRig rig;
        rig.engineerWithSessions({});
        rig.share({12});
        rig.open();
        QTRY_COMPARE(rig.model->phase(), Phase::chooseSession);
        const auto *card = rig.window->findChild<ShareEmptyStateCard *>();
        QVERIFY(card->isVisible());
        QCOMPARE(card->title(), QStringLiteral("No eligible sessions"));
    }

    void searchFiltersRowsInPlace()
    {
        ShareWindowRig rig;
        auto held = rig.booking(512, QStringLiteral("Lena"));
        // Lena is held and completed while Mara is neither, so the hold mark and the completed
        // pill must sit on one row.
        held.heldForPayment = true;
        held.status = QStringLiteral("completed");
        rig.engineerWithSessions({rig.booking(511, QStringLiteral("Mara")), held});
        rig.share({12});
        rig.open();
        QTRY_COMPARE(rig.model->phase(), Phase::chooseSession);
        const QList<ShareSessionRow *> rows = rig.window->findChildren<ShareSessionRow *>();
        QCOMPARE(rows.size(), 2);
        auto *search = rig.find<QLineEdit>(QStringLiteral("searchField"));
        const auto *card = rig.window->findChild<ShareEmptyStateCard *>();

        // No artist contains "zz", so the card must say the search, not the list, is empty.
        QTest::keyClicks(search, QStringLiteral("zz"));
        QVERIFY(card->isVisible());
        QCOMPARE(card->title(), QStringLiteral("No matching sessions"));
        QCOMPARE(card->detail(), QStringLiteral("Try a different artist, Studio, service, or date."));

        search->clear();
        // Upper case and a trailing space still find only Lena.
        QTest::keyClicks(search, QStringLiteral("LENA "));
        QVERIFY(card->isHidden());
        const QList<ShareSessionRow *> shown = rig.window->findChildren<ShareSessionRow *>();
        // The same row objects remain: the search hides rows rather than rebuilding them.
        QCOMPARE(shown, rows);
        QCOMPARE(std::count_if(rows.begin(), rows.end(),
                               [](const ShareSessionRow *row) { return row->isVisible(); }),
                 1);
        // findChildren does not follow the list's order, so Lena is picked by her booking id.
        ShareSessionRow *lena = rows[0]->session().id == 512 ? rows[0] : rows[1];
        QVERIFY(lena->isVisible());
        const auto *pill = lena->findChild<StatusPill *>();
        QCOMPARE(pill->title(), QStringLiteral("COMPLETED"));
        // A completed session gets a pill in the secondary text colour.
        QCOMPARE(pill->color(), PaletteColor::secondaryText);
        QVERIFY(lena->findChild<QWidget *>(QStringLiteral("heldForPayment"))->isVisible());

        QTest::mouseClick(lena, Qt::LeftButton);
        // A click on a row moves to confirm at once, with no wait.
        QCOMPARE(rig.model->phase(), Phase::confirm);
        QVERIFY(rig.find<QWidget>(QStringLiteral("holdNotice"))->isVisible());
        QTest::mouseClick(rig.find<QPushButton>(QStringLiteral("backButton")), Qt::LeftButton);
        QCOMPARE(rig.model->phase(), Phase::chooseSession);
        // Going back keeps the search exactly as typed.
        QCOMPARE(search->text(), QStringLiteral("LENA "));
    }

    // Only the list scrolls: the step and the search stay where they are, at the size the
    // window opens at and at its largest.
    void sessionListScrollsUnderItsSearch_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("rows");
        // At least three rows in view at the opening size, and at least 3.8 at the largest.
        QTest::newRow("opening size") << QSize(520, 380) << 3.0;
        QTest::newRow("largest") << QSize(560, 440) << 3.8;
    }

    void sessionListScrollsUnderItsSearch()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, rows);
        ShareWindowRig rig;
        rig.engineerWithSessions(manySessions(rig, 30));
        rig.share({12});
        rig.open();
        rig.window->resize(size);
        QTRY_COMPARE(rig.model->phase(), Phase::chooseSession);
        settle();
        QWidget *page = rig.window->page(Phase::chooseSession);
        const QList<ShareSessionRow *> sessions = page->findChildren<ShareSessionRow *>();
        QCOMPARE(sessions.size(), 30);
        const auto *heading = page->findChild<ShareStepHeader *>();
        const auto *search = rig.find<QLineEdit>(QStringLiteral("searchField"));
        const auto *sessionList = page->findChild<QScrollArea *>(QStringLiteral("sessionList"));
        QVERIFY(sessionList);
        QScrollBar *list = sessionList->verticalScrollBar();
        // Nothing but the list can scroll.
        QCOMPARE(scrollerOf(page)->verticalScrollBar()->maximum(), 0);
        QVERIFY(list->maximum() > 0);

        // Top, middle and bottom of the list: the heading and the search must stay whole at each
        // position.
        for (const int value : {0, list->maximum() / 2, list->maximum()}) {
            list->setValue(value);
            settle();
            QVERIFY2(wholeInView(heading, rig.window.get()), qPrintable(QString::number(value)));
            QVERIFY(wholeInView(search, rig.window.get()));
            QVERIFY2(rowsInView(sessions) >= rows, qPrintable(QString::number(rowsInView(sessions))));
        }
        // Scrolled to the end, the last of the 30 rows must be wholly reachable.
        QVERIFY(wholeInView(sessions.constLast(), rig.window.get()));
        checkNothingClipped(*rig.window);
        saveScreenshot(*rig.window,
                       QStringLiteral("share-sessions-30-%1x%2").arg(size.width()).arg(size.height()));
    }

    // A search typed after scrolling down the list shows its results from the first one.
    void searchShowsResultsFromTheFirst_data() { addWindowSizeRows(); }

    void searchShowsResultsFromTheFirst()
    {
        QFETCH(QSize, size);
        ShareWindowRig rig;
        rig.engineerWithSessions(manySessions(rig, 30));
        rig.share({12});
        rig.open();
        rig.window->resize(size);
        QTRY_COMPARE(rig.model->phase(), Phase::chooseSession);
        settle();
        QWidget *page = rig.window->page(Phase::chooseSession);
        QScrollBar *list = page->findChild<QScrollArea *>(QStringLiteral("sessionList"))->verticalScrollBar();
        // Scrolled to the bottom first, so a search that kept the old offset would show its
        // results part-way down.
        list->setValue(list->maximum());
        settle();

        QTest::keyClicks(rig.find<QLineEdit>(QStringLiteral("searchField")), QStringLiteral("orchestra"));
        settle();

        QList<ShareSessionRow *> shown = page->findChildren<ShareSessionRow *>();
        shown.removeIf([](const ShareSessionRow *row) { return row->isHidden(); });
        std::sort(shown.begin(), shown.end(),
                  [](const ShareSessionRow *a, const ShareSessionRow *b) { return a->y() < b->y(); });
        // The seven orchestra rows out of 30, as manySessions deals the artists.
        QCOMPARE(shown.size(), 7);
        // Still more than the list shows at once: where it starts is a choice.
        QVERIFY(list->maximum() > 0);
        QVERIFY(wholeInView(shown.constFirst(), rig.window.get()));
        saveScreenshot(*rig.window,
                       QStringLiteral("share-sessions-searched-%1x%2").arg(size.width()).arg(size.height()));
    }

    void confirmKeepsReceiptAndHoldInView()
    {
        ShareWindowRig rig;
        auto held = rig.booking(511, QStringLiteral("Zoë Ångström-Nakamura"));
        held.heldForPayment = true;
        rig.engineerWithSessions({held});
        // Twelve files of 48,000 bytes each, enough to make the file list scroll.
        rig.share(QList<qint64>(12, 48'000));
        rig.open();
        rig.clickFirstSession();
        QTRY_COMPARE(rig.model->phase(), Phase::confirm);
        settle();
        QWidget *page = rig.window->page(Phase::confirm);
        saveScreenshot(*rig.window, QStringLiteral("share-confirm-many-files"));
        // The page itself must not scroll; only its file list does.
        QCOMPARE(scrollerOf(page)->verticalScrollBar()->maximum(), 0);
        const auto *fileList = page->findChild<QScrollArea *>(QStringLiteral("fileList"));
        QVERIFY(fileList);
        QScrollBar *files = fileList->verticalScrollBar();
        QVERIFY(files->maximum() > 0);

        // At both ends of the file list, the heading, the receipt and the hold notice must stay
        // whole.
        for (const int value : {0, files->maximum()}) {
            files->setValue(value);
            settle();
            QVERIFY(wholeInView(page->findChild<ShareStepHeader *>(), rig.window.get()));
            QVERIFY(wholeInView(rig.window->findChild<DestinationReceipt *>(), rig.window.get()));
            QVERIFY(wholeInView(rig.find<QWidget>(QStringLiteral("holdNotice")), rig.window.get()));
        }
        checkNothingClipped(*rig.window);
    }

    // The unlock step opens at its top, showing whose account it is, with the keyboard in
    // the password field; where the window is too small for it all, the field and the
    // buttons below it come into view as soon as the user types, and a refusal's message
    // when it comes. It opens at its top again the next time.
    void unlockOpensAtItsTop_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fieldInView");
        QTest::newRow("opening size") << QSize(520, 380) << true;
        // At the smallest size the password field starts below the fold.
        QTest::newRow("smallest") << QSize(440, 320) << false;
    }

    void unlockOpensAtItsTop()
    {
        QFETCH(QSize, size);
        QFETCH(bool, fieldInView);
        ShareWindowRig rig;
        rig.reach(Phase::chooseAccount);
        if (QTest::currentTestFailed()) {
            return;
        }
        rig.window->resize(size);
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        QWidget *page = rig.window->page(Phase::unlockAccount);
        QScrollBar *scroll = scrollerOf(page)->verticalScrollBar();
        auto *password = rig.find<QLineEdit>(QStringLiteral("passwordField"));

        // Two rounds: the step must open at its top again after the user leaves it to choose
        // another account.
        for (int round = 0; round < 2; ++round) {
            QTRY_COMPARE(rig.model->phase(), Phase::chooseAccount);
            const QList<ShareAccountRow *> accounts = rig.window->findChildren<ShareAccountRow *>();
            // Clicks the first row whose account the model reports as locked.
            auto *locked = *std::find_if(accounts.begin(), accounts.end(), [&rig](ShareAccountRow *row) {
                return rig.model->isLocked(row->account());
            });
            QTest::mouseClick(locked, Qt::LeftButton);
            QTRY_COMPARE(rig.model->phase(), Phase::unlockAccount);
            settle();

            QCOMPARE(scroll->value(), 0);
            QVERIFY(wholeInView(page->findChild<ShareStepHeader *>(), rig.window.get()));
            QVERIFY(wholeInView(rig.find<QWidget>(QStringLiteral("accountCard")), rig.window.get()));
            // The password field has the keyboard as soon as the step opens.
            QCOMPARE(QApplication::focusWidget(), password);
            QCOMPARE(wholeInView(password, rig.window.get()), fieldInView);

            // One keystroke scrolls the field and the buttons below it into view.
            QTest::keyClick(password, Qt::Key_A);
            QTRY_VERIFY(wholeInView(rig.find<QWidget>(QStringLiteral("unlockActions")), rig.window.get()));
            QVERIFY(wholeInView(password, rig.window.get()));
            // A positive scroll value shows the step moved down to bring them into view.
            QVERIFY(scroll->value() > 0);

            // The password is refused, and its banner must come into view as well.
            QTest::keyClick(password, Qt::Key_Return);
            QTRY_VERIFY(rig.model->errorMessage().has_value());
            QTRY_VERIFY(wholeInView(page->findChild<ErrorBanner *>(), rig.window.get()));
            // Choosing another account returns to the list for the next round.
            QTest::mouseClick(rig.find<QPushButton>(QStringLiteral("chooseAnotherButton")), Qt::LeftButton);
        }
    }

    // Once the password is accepted the step asks for the code and opens at its top again;
    // on a short window it then scrolls to the code field, which has the keyboard, and to
    // Verify below it.
    void codeEntryComesIntoView_data() { addWindowSizeRows(); }

    void codeEntryComesIntoView()
    {
        QFETCH(QSize, size);
        ShareWindowRig rig;
        reachCodeEntry(rig, size);
        if (QTest::currentTestFailed()) {
            return;
        }
        // reachCodeEntry set this size, and the window must still have it on the code step.
        QCOMPARE(rig.window->size(), size);
        auto *code = rig.find<QLineEdit>(QStringLiteral("codeField"));
        QTRY_COMPARE(QApplication::focusWidget(), code);

        QTRY_VERIFY(wholeInView(rig.find<QWidget>(QStringLiteral("unlockActions")), rig.window.get()));
        QVERIFY(wholeInView(code, rig.window.get()));
        QCOMPARE(rig.find<QPushButton>(QStringLiteral("unlockButton"))->text(), QStringLiteral("Verify"));
        saveScreenshot(*rig.window,
                       QStringLiteral("share-unlock-code-%1x%2").arg(size.width()).arg(size.height()));
    }

    // The window and the frame around it, title bar first, on the screen.
    void windowOpensWholeOnItsScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("placed");
        const QMargins none;
        const QMargins titled(1, 24, 1, 1);
        // Centred: (1920 − 520) / 2 = 700 and (1080 − 380) / 2 = 350.
        QTest::newRow("centred") << QRect(0, 0, 1920, 1080) << none << QRect(700, 350, 520, 380);
        // On the second screen: 1920 + (1280 − 520) / 2 = 2300, and 32 + (992 − 380) / 2 = 338.
        QTest::newRow("second screen, panel on top")
            << QRect(1920, 32, 1280, 992) << none << QRect(2300, 338, 520, 380);
        // The screen is smaller than the opening size but larger than the smallest, so the window
        // shrinks to fill it.
        QTest::newRow("small screen") << QRect(0, 0, 480, 360) << none << QRect(0, 0, 480, 360);
        // Below the smallest size, the window keeps 440 × 320 at the screen's corner and runs past
        // its edges.
        QTest::newRow("smaller than the smallest window")
            << QRect(100, 50, 400, 300) << none << QRect(100, 50, 440, 320);
        // The frame is 522 × 405. (1920 − 522) / 2 = 699 plus the 1-pixel edge gives 700. (1080 −
        // 405) / 2 = 337.5 lands at 338, plus the 24-pixel title bar gives 362.
        QTest::newRow("framed, centred") << QRect(0, 0, 1920, 1080) << titled << QRect(700, 362, 520, 380);
        // The frame would need 405 of the 400 rows, so the height drops to 400 − 25 = 375 with the
        // title bar at the top. (640 − 522) / 2 = 59 plus 1 gives 60.
        QTest::newRow("framed, 640 × 400") << QRect(0, 0, 640, 400) << titled << QRect(60, 24, 520, 375);
        // Too small even for 440 × 320: the frame's corner sits at the screen's, which puts the
        // window at (1, 24).
        QTest::newRow("framed, smaller than the smallest window")
            << QRect(0, 0, 400, 300) << titled << QRect(1, 24, 440, 320);
    }

    void windowOpensWholeOnItsScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QRect, placed);
        // placement is a static function, so no window is needed to check it.
        QCOMPARE(ShareWindow::placement(QSize(520, 380), QSize(440, 320), available, frame), placed);
    }

    void everyPageLightAndDark_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Prepare>("prepare");
        QTest::addColumn<QString>("focus");

        // Most rows just reach a phase with one 12-byte file.
        const auto phase = [](Phase target, QList<qint64> sizes = {12}) {
            return Prepare([target, sizes](ShareWindowRig &rig) { rig.reach(target, sizes); });
        };
        QTest::newRow("loading-files")
            << QStringLiteral("share-loading-files") << phase(Phase::loadingFiles) << QString();
        QTest::newRow("setup") << QStringLiteral("share-setup") << phase(Phase::needsAppSetup)
                               << QStringLiteral("openAppButton");
        QTest::newRow("accounts") << QStringLiteral("share-accounts") << phase(Phase::chooseAccount)
                                  << QStringLiteral("accountRow");
        QTest::newRow("unlock") << QStringLiteral("share-unlock") << phase(Phase::unlockAccount)
                                << QStringLiteral("passwordField");
        QTest::newRow("unlock-failed")
            << QStringLiteral("share-unlock-failed") << Prepare([](ShareWindowRig &rig) {
                   rig.reach(Phase::unlockAccount);
                   auto *password = rig.find<QLineEdit>(QStringLiteral("passwordField"));
                   QTest::keyClicks(password, QStringLiteral("wrong"));
                   QTest::keyClick(password, Qt::Key_Return);
                   QTRY_VERIFY(rig.model->errorMessage().has_value());
               })
            << QStringLiteral("passwordField");
        QTest::newRow("unlock-code") << QStringLiteral("share-unlock-code")
                                     << Prepare([](ShareWindowRig &rig) { reachCodeEntry(rig); })
                                     << QStringLiteral("codeField");
        QTest::newRow("loading-sessions")
            << QStringLiteral("share-loading-sessions") << phase(Phase::loadingSessions) << QString();
        QTest::newRow("sessions") << QStringLiteral("share-sessions") << Prepare([](ShareWindowRig &rig) {
            auto held = rig.booking(512, QStringLiteral("Lena Okafor"));
            held.heldForPayment = true;
            held.status = QStringLiteral("upcoming");
            held.roomName = QStringLiteral("Room B");
            auto done = rig.booking(513, QStringLiteral("The Long Winter Orchestra and Friends"));
            done.status = QStringLiteral("completed");
            done.service = QStringLiteral("Mastering");
            rig.engineerWithSessions({rig.booking(511, QStringLiteral("Mara")), held, done});
            rig.share({12});
            rig.open();
            QTRY_COMPARE(rig.model->phase(), Phase::chooseSession);
        }) << QStringLiteral("searchField");
        QTest::newRow("sessions-none")
            << QStringLiteral("share-sessions-none") << Prepare([](ShareWindowRig &rig) {
                   rig.engineerWithSessions({});
                   rig.share({12});
                   rig.open();
                   QTRY_COMPARE(rig.model->phase(), Phase::chooseSession);
               })
            << QStringLiteral("searchField");
        QTest::newRow("confirm") << QStringLiteral("share-confirm") << Prepare([](ShareWindowRig &rig) {
            auto held = rig.booking(511, QStringLiteral("Lena Okafor"));
            held.heldForPayment = true;
            rig.engineerWithSessions({held});
            // Three files, one of them 48,200,000 bytes, so the receipt shows a large size beside
            // small ones.
            rig.share({12, 48'200'000, 3'000});
            rig.open();
            rig.clickFirstSession();
            QTRY_COMPARE(rig.model->phase(), Phase::confirm);
        }) << QStringLiteral("sendButton");
        QTest::newRow("queuing") << QStringLiteral("share-queuing") << phase(Phase::queuing) << QString();
        QTest::newRow("queued") << QStringLiteral("share-queued") << phase(Phase::queued)
                                << QStringLiteral("openQueuedButton");
        QTest::newRow("failed") << QStringLiteral("share-failed") << phase(Phase::failed)
                                << QStringLiteral("retryButton");
    }

    void everyPageLightAndDark()
    {
        QFETCH(QString, name);
        QFETCH(Prepare, prepare);
        QFETCH(QString, focus);
        ShareWindowRig rig;
        prepare(rig);
        // A setup that failed its own checks ends the row here.
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));

        // The keyboard starts on the step's main control.
        if (!focus.isEmpty()) {
            // Checked first, so a missing focus fails cleanly instead of reaching objectName on
            // null.
            QVERIFY(QApplication::focusWidget());
            QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        }
        settle();
        checkNothingClipped(*rig.window);
        // Both palettes are applied after the clipping check, and one screenshot records each.
        rig.window->setPalette(lightPalette());
        saveScreenshot(*rig.window, name + QStringLiteral("-light"));
        rig.window->setPalette(darkPalette());
        saveScreenshot(*rig.window, name + QStringLiteral("-dark"));

        // The smallest and largest sizes the window takes must also keep everything whole.
        for (const QSize size : {QSize(440, 320), QSize(560, 440)}) {
            rig.window->resize(size);
            settle();
            QCOMPARE(rig.window->size(), size);
            checkNothingClipped(*rig.window);
        }
    }
};

QTEST_MAIN(TestShareWindow)
#include "TestShareWindow.moc"

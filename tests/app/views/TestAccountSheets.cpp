/*
 * Tests the account sheets (sign-in, unlock and code entry) against an app model wired to test
 * doubles, driving them with real key and mouse events. Each test builds its own SheetRig, which
 * owns the model rig and a shown main window. Sheets are created as children of that window and
 * opened with open(), so the call returns at once and the test keeps driving the sheet while it is
 * up. The helpers below find controls by object name, and the callbacks that sheets run on unlock
 * or dismissal are logged into the rig's call list. The checks cover which fields and buttons are
 * enabled, the order of callbacks, what the model and the stored accounts hold afterwards, where
 * keyboard focus lands, and screenshots of each sheet in a light and a dark palette.
 */
#include "platform/DesktopUrlOpener.h"
#include "support/AppModelRig.h"
#include "support/PrivateBus.h"
#include "support/WidgetChecks.h"
#include "support/XdgOpenStandIn.h"
#include "ui_kit/KitLook.h"

#include "app/views/sheets/MfaCodeField.h"
#include "app/views/sheets/MfaVerificationSheet.h"
#include "app/views/sheets/OAuthProviderButtons.h"
#include "app/views/sheets/PasswordRecoveryHelp.h"
#include "app/views/sheets/SignInDivider.h"
#include "app/views/sheets/SignInSheet.h"
#include "app/views/sheets/UnlockAccountSheet.h"
#include "foundation/base/VelbrookConfiguration.h"
#include "ui_kit/ErrorBanner.h"
#include "ui_kit/LinkButton.h"
#include "ui_kit/ProminentButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

using namespace velbrook;
using namespace velbrook::test;

namespace {

// The address used for seeded users and typed into the sheets; one test types it with other letter
// case and surrounding spaces and still expects that user to be signed in.
const QString email = QStringLiteral("ada@example.com");
// The model's answer when Return is pressed without a password; the sign-in tests expect this
// exact text in the sheet's banner.
const QString invalidCredentials = QStringLiteral("Enter a valid email and password.");

// The model on the doubles, and the main window the sheets are modal to.
struct SheetRig {
    // Holds the model, the browser double, the auth double, the account store and the clock; every
    // sheet here is built on this model and this browser.
    AppModelRig app;
    // Shown by the constructor so that sheets opened over it become exposed and can take focus.
    QWidget window;
    // Callback names in the order they ran; tests compare whole lists, so an extra or repeated
    // callback fails the check.
    QStringList calls;

    SheetRig()
    {
        window.resize(900, 640);
        window.show();
    }

    // The closure captures the rig itself, so it is only valid while the rig lives; each call
    // appends the same name again.
    std::function<void()> record(const QString &call)
    {
        return [this, call] {
            calls.append(call);
        };
    }

    // Defaults to the Engineer intent, and its dismiss callback logs "dismissed". open() rather
    // than exec() keeps the test running while the sheet stays up.
    SignInSheet *signInSheet(const SignInIntent &intent = SignInIntent::engineer())
    {
        auto *sheet =
            new SignInSheet(*app.model, intent, app.browser, record(QStringLiteral("dismissed")), &window);
        sheet->open();
        return sheet;
    }

    UnlockAccountSheet *unlockSheet(const StoredAccount &account)
    {
        // Success and dismissal are logged under separate names, so a test can check that
        // "unlocked" comes before "dismissed".
        auto *sheet = new UnlockAccountSheet(*app.model, account, app.browser, nullptr,
                                             record(QStringLiteral("unlocked")),
                                             record(QStringLiteral("dismissed")), &window);
        sheet->open();
        return sheet;
    }

    // One of the three account sheets by its kind: "sign-in", "unlock" (Ada) or "code".
    QDialog *sheetOfKind(const QString &kind)
    {
        // Any kind other than "sign-in" or "unlock" gives the code sheet, which takes no
        // callbacks, so nothing reaches calls from it.
        if (kind == QStringLiteral("sign-in")) {
            return signInSheet();
        }
        if (kind == QStringLiteral("unlock")) {
            // The account is built at the rig clock's current time.
            return unlockSheet(plainAccount(QStringLiteral("ada"), true, app.clock.now()));
        }
        auto *code = new MfaVerificationSheet(*app.model, &window);
        code->open();
        return code;
    }

    // A stored Engineer that must be unlocked; with `secondFactor` the unlock asks for a code.
    StoredAccount lockedEngineer(bool secondFactor, QString *factor = nullptr)
    {
        // The order matters: the user must exist before signing in, the second factor is added
        // after the sign-in has stored the account, and locking comes last, followed by
        // reloadState so the model sees the store as locked.
        const QString user = app.addEngineerUser(email, 11);
        app.signInThroughClient(email, true);
        if (secondFactor) {
            // The factor id is handed out only when the caller passes a pointer; tests use it to
            // compute a valid TOTP code for the second step.
            const QString added = app.auth.addTotpFactor(user);
            if (factor) {
                *factor = added;
            }
        }
        app.store.lockProtectedAccounts();
        runSync(app.model->reloadState());
        // Dereferences the stored entry, so this relies on the sign-in above having stored the
        // account.
        return *app.stored(user);
    }
};

QLineEdit *field(const QWidget *sheet, const char *name)
{
    // Recursive child lookup by object name; it returns null when no such child exists, so a
    // renamed field makes the calling test crash or fail.
    return sheet->findChild<QLineEdit *>(QLatin1String(name));
}

ProminentButton *primary(const QWidget *sheet)
{
    return sheet->findChild<ProminentButton *>(QStringLiteral("primaryButton"));
}

QPushButton *cancelButton(const QWidget *sheet)
{
    return sheet->findChild<QPushButton *>(QStringLiteral("cancelButton"));
}

ErrorBanner *banner(const QWidget *sheet)
{
    return sheet->findChild<ErrorBanner *>(QStringLiteral("sheetErrorBanner"));
}

QPushButton *providerButton(const QWidget *sheet, OAuthProvider provider)
{
    // Assumes the sheet contains an OAuthProviderButtons child.
    return sheet->findChild<OAuthProviderButtons *>()->button(provider);
}

// Typed key by key, also characters QTest's key tables do not know.
void typeText(QWidget *widget, const QString &text)
{
    // Each character is sent as key text with an unknown key code, which a line edit inserts as
    // text; this way non-ASCII digits reach the field as typed.
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(widget, &release);
    }
}

// The text a sighted user reads on a provider button.
QString providerTitle(const QWidget *sheet, OAuthProvider provider)
{
    // Reads the visible title, which can differ from the button's accessible name.
    return sheet->findChild<OAuthProviderButtons *>()->title(provider);
}

} // namespace

class TestAccountSheets : public QObject {
    Q_OBJECT

public:
    // QTest calls this before the application object is created, so the look is prepared in time
    // for the first widget.
    static void initMain() { prepareScreenshotLook(); }

private slots:
    void initTestCase()
    {
        applyScreenshotFont();
        // Every test here needs the private bus, so the whole run fails at once without it.
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
    }

    // --- The code field ---------------------------------------------------------------

    void codeFieldKeepsSixAsciiDigits_data()
    {
        // What is typed key by key, and the code the field should hold afterwards.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // The digits are 1,2,3,4,5,6,7,8,9 with letters, a dash and a space between them; only the
        // first six ASCII digits are kept, so 789 is dropped.
        QTest::newRow("letters, a dash and a space") << "12a3-45 6789"
                                                     << "123456";
        QTest::newRow("seven digits between dashes") << "1-2-3-4-5-6-7"
                                                     << "123456";
        // These are digits to Unicode but not ASCII, so nothing of them is kept.
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("١٢٣٤٥٦") << "";
        QTest::newRow("full-width digits") << QStringLiteral("１２３４５６") << "";
        QTest::newRow("letters only") << "abcdef"
                                      << "";
    }

    void codeFieldKeepsSixAsciiDigits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        MfaCodeField field;
        QStringList announced;
        // Every codeChanged emission is collected so the test can count them.
        connect(&field, &MfaCodeField::codeChanged, &field,
                [&announced](const QString &code) { announced.append(code); });

        typeText(field.lineEdit(), typed);

        QCOMPARE(field.code(), kept);
        // One signal per keystroke, even a refused one: "abcdef" gives six emissions, each with an
        // empty code.
        QCOMPARE(announced.size(), typed.size());
        // The last value announced matches the code the field ends with.
        QCOMPARE(announced.constLast(), kept);
    }

    void aPastedCodeKeepsItsDigits()
    {
        MfaCodeField field;
        field.show();
        // Headless platforms may drop clipboard text, so the round trip is checked before the
        // paste is tested.
        QGuiApplication::clipboard()->setText(QStringLiteral("123 456 7"));
        if (QGuiApplication::clipboard()->text() != QStringLiteral("123 456 7")) {
            QSKIP("this platform has no clipboard");
        }

        QTest::keySequence(field.lineEdit(), QKeySequence::Paste);

        // "123 456 7" holds seven digits; the spaces are dropped and only the first six are kept.
        QCOMPARE(field.code(), QStringLiteral("123456"));
    }

    // --- The sign-in sheet ------------------------------------------------------------

    void primaryButtonFollowsTheFields_data()
    {
        // "code" switches the sheet to code entry through the model; "loading" starts a browser
        // sign-in before typing.
        QTest::addColumn<QString>("mode"); // "credentials", "code" or "loading"
        QTest::addColumn<QString>("typedEmail");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QString>("typedCode");
        QTest::addColumn<bool>("enabled");

        QTest::newRow("nothing typed") << "credentials"
                                       << ""
                                       << ""
                                       << "" << false;
        // An address made only of spaces counts as empty.
        QTest::newRow("e-mail of spaces") << "credentials"
                                          << "   "
                                          << "secret1"
                                          << "" << false;
        QTest::newRow("no password") << "credentials" << email << ""
                                     << "" << false;
        // Unlike the address, the password is not trimmed: three spaces count as a password.
        QTest::newRow("password of spaces") << "credentials" << email << "   "
                                            << "" << true;
        // The sheet does not check the address form or the password length; any non-empty pair
        // enables the button.
        QTest::newRow("any address, any length") << "credentials"
                                                 << "x"
                                                 << "a"
                                                 << "" << true;
        // Code mode needs exactly six digits before the button is enabled.
        QTest::newRow("five digits") << "code"
                                     << ""
                                     << ""
                                     << "12345" << false;
        QTest::newRow("six digits") << "code"
                                    << ""
                                    << ""
                                    << "123456" << true;
        // A running sign-in disables the button even when both fields are filled.
        QTest::newRow("filled in, while a sign-in runs") << "loading" << email << "secret1"
                                                         << "" << false;
    }

    void primaryButtonFollowsTheFields()
    {
        QFETCH(QString, mode);
        QFETCH(QString, typedEmail);
        QFETCH(QString, typedPassword);
        QFETCH(QString, typedCode);
        QFETCH(bool, enabled);
        SheetRig rig;
        SignInSheet *sheet = rig.signInSheet();
        // Holds the browser sign-in task so it can be awaited after cancelling, and shown to end
        // with false.
        std::optional<QCoro::Task<bool>> running;
        if (mode == QStringLiteral("code")) {
            // Puts the sheet into code mode through the model alone, without a server challenge.
            rig.app.model->setRequiresMfa(true);
        } else if (mode == QStringLiteral("loading")) {
            // A browser sign-in stays open until it is cancelled.
            running = rig.app.model->signInWithOAuth(OAuthProvider::apple, SignInIntent::engineer());
            // The sign-in must already be running before anything is typed.
            QVERIFY(rig.app.model->isLoading());
        }

        QTest::keyClicks(field(sheet, "emailField"), typedEmail);
        QTest::keyClicks(field(sheet, "passwordField"), typedPassword);
        // Each row types only into the fields of its mode; the others get empty strings.
        QTest::keyClicks(field(sheet, "verificationCodeField"), typedCode);

        QCOMPARE(primary(sheet)->isEnabled(), enabled);
        QCOMPARE(primary(sheet)->title(),
                 mode == QStringLiteral("code") ? QStringLiteral("Verify") : QStringLiteral("Add Engineer"));
        const bool loading = mode == QStringLiteral("loading");
        QCOMPARE(primary(sheet)->isBusy(), loading);
        // While a sign-in runs, both providers and the recovery link are disabled, so no second
        // sign-in or browser open can start.
        QCOMPARE(providerButton(sheet, OAuthProvider::google)->isEnabled(), !loading);
        QCOMPARE(providerButton(sheet, OAuthProvider::apple)->isEnabled(), !loading);
        QCOMPARE(sheet->findChild<LinkButton *>(QStringLiteral("forgotPasswordLink"))->isEnabled(), !loading);
        // The fields stay editable whatever runs.
        QVERIFY(field(sheet, "emailField")->isEnabled());
        if (running) {
            // Ends the browser sign-in so the task can finish before the rig is torn down.
            rig.app.model->cancelWebSignIn();
            QVERIFY(!runSync(std::move(*running)));
        }
    }

    void oneReturnMakesOneSignIn()
    {
        SheetRig rig;
        const QString user = rig.app.addEngineerUser(email, 11);
        SignInSheet *sheet = rig.signInSheet();
        QTest::keyClicks(field(sheet, "emailField"), QStringLiteral("  Ada@Example.com "));
        QTest::keyClicks(field(sheet, "passwordField"), rig.app.password);

        QTest::keyClick(field(sheet, "passwordField"), Qt::Key_Return);

        QTRY_VERIFY(sheet->isGone());
        QVERIFY(!rig.app.model->isLoading());
        // Exactly one token request shows that a single Return starts a single sign-in.
        QCOMPARE(rig.app.auth.requests("POST", QStringLiteral("/auth/v1/token")).size(), 1);
        QCOMPARE(rig.calls, QStringList{QStringLiteral("dismissed")});
        // The signed-in user becomes the selected account.
        QCOMPARE(rig.app.model->selectedAccountID(), std::optional(user));
        QVERIFY(!rig.app.model->authenticationSheetOpen());
    }

    void returnWithoutAPasswordShowsTheModelsAnswer()
    {
        SheetRig rig;
        rig.app.addEngineerUser(email, 11);
        SignInSheet *sheet = rig.signInSheet();
        QTest::keyClicks(field(sheet, "emailField"), email);

        // Return is sent from the password field with that field empty.
        QTest::keyClick(field(sheet, "passwordField"), Qt::Key_Return);

        QTRY_VERIFY(banner(sheet)->isVisible());
        QCOMPARE(banner(sheet)->message(), invalidCredentials);
        QVERIFY(sheet->isVisible());
        // The sheet stays open and no callback runs.
        QVERIFY(rig.calls.isEmpty());
        // The model refuses before the network: no token request was made.
        QVERIFY(rig.app.auth.requests("POST", QStringLiteral("/auth/v1/token")).isEmpty());
    }

    void aCodeIsAnsweredInTheSheet()
    {
        SheetRig rig;
        const doubles::MfaAccount ada = rig.app.world.seedMfaEngineer(email, rig.app.password);
        SignInSheet *sheet = rig.signInSheet();
        QTest::keyClicks(field(sheet, "emailField"), email);
        QTest::keyClicks(field(sheet, "passwordField"), rig.app.password);

        QTest::mouseClick(primary(sheet), Qt::LeftButton);

        // The seeded user has a second factor, so the password step ends with a challenge.
        QTRY_VERIFY(rig.app.model->requiresMfa());
        QTRY_VERIFY(field(sheet, "verificationCodeField")->isVisible());
        QVERIFY(!field(sheet, "passwordField")->isVisible());
        // The password is cleared when the sheet switches to the code, while the address is kept.
        QCOMPARE(field(sheet, "passwordField")->text(), QString());
        QCOMPARE(field(sheet, "emailField")->text(), email);
        QCOMPARE(primary(sheet)->title(), QStringLiteral("Verify"));
        QVERIFY(!banner(sheet)->isVisible());
        // Nothing is stored until the code has been verified.
        QVERIFY(rig.app.store.loadState().accounts.isEmpty());

        // A valid code for the seeded factor, computed by the auth double.
        QTest::keyClicks(field(sheet, "verificationCodeField"), rig.app.auth.totpCode(ada.factorId));
        QTest::keyClick(field(sheet, "verificationCodeField"), Qt::Key_Return);

        QTRY_VERIFY(sheet->isGone());
        QCOMPARE(rig.calls, QStringList{QStringLiteral("dismissed")});
        QCOMPARE(rig.app.model->selectedAccountID(), std::optional(ada.userId));
        QVERIFY(rig.app.stored(ada.userId).has_value());
        QVERIFY(!rig.app.model->requiresMfa());
    }

    void closingTheSheetDropsTheCodeButMinimisingKeepsIt()
    {
        SheetRig rig;
        rig.app.world.seedMfaEngineer(email, rig.app.password);
        SignInSheet *sheet = rig.signInSheet();
        QTest::keyClicks(field(sheet, "emailField"), email);
        QTest::keyClicks(field(sheet, "passwordField"), rig.app.password);
        QTest::keyClick(field(sheet, "passwordField"), Qt::Key_Return);
        QTRY_VERIFY(rig.app.model->requiresMfa());
        // Waits for the password step to finish so the loading state does not mix into the checks
        // below.
        QTRY_VERIFY(!rig.app.model->isLoading());

        // A minimised window takes its sheet with it; the challenge waits.
        rig.window.showMinimized();
        // Hiding and showing the sheet does not count as dismissing it: the model's challenge and
        // the client's pending challenge both stay.
        sheet->hide();
        rig.window.showNormal();
        sheet->show();
        QVERIFY(rig.app.model->requiresMfa());
        QVERIFY(rig.app.client->pendingMfa().has_value());
        QVERIFY(rig.app.model->authenticationSheetOpen());

        // Cancel, unlike hiding, drops the challenge in both the model and the client, and runs
        // the dismiss callback once.
        QTest::mouseClick(cancelButton(sheet), Qt::LeftButton);

        QVERIFY(sheet->isGone());
        QVERIFY(!rig.app.model->requiresMfa());
        QVERIFY(!rig.app.client->pendingMfa().has_value());
        QVERIFY(!rig.app.model->authenticationSheetOpen());
        QCOMPARE(rig.calls, QStringList{QStringLiteral("dismissed")});

        // A new sheet starts in the credentials step with empty fields, so nothing of the dropped
        // challenge carries over.
        SignInSheet *again = rig.signInSheet();
        QVERIFY(field(again, "emailField")->isVisible());
        QCOMPARE(field(again, "emailField")->text(), QString());
        QCOMPARE(field(again, "passwordField")->text(), QString());
        QVERIFY(!field(again, "verificationCodeField")->isVisible());
    }

    void escapeClosesTheSheetLikeCancel()
    {
        SheetRig rig;
        SignInSheet *sheet = rig.signInSheet();
        // Code mode set straight on the model, with no real challenge behind it.
        rig.app.model->setRequiresMfa(true);

        QTest::keyClick(field(sheet, "verificationCodeField"), Qt::Key_Escape);

        // Checked without waiting, so Escape closes the sheet and resets the model at once, as
        // Cancel does.
        QVERIFY(sheet->isGone());
        QVERIFY(!rig.app.model->requiresMfa());
        QCOMPARE(rig.calls, QStringList{QStringLiteral("dismissed")});
    }

    void aBrowserSignInShowsItsProviderAndEndsWithTheSheet()
    {
        SheetRig rig;
        SignInSheet *sheet = rig.signInSheet();
        // Text typed before the provider click stays in the field while the browser is open.
        QTest::keyClicks(field(sheet, "passwordField"), QStringLiteral("typed"));

        QTest::mouseClick(providerButton(sheet, OAuthProvider::google), Qt::LeftButton);

        QTRY_VERIFY(rig.app.webSession->isOpen());
        // Only the visible title of the clicked provider changes; its accessible name keeps naming
        // the action, and the other provider keeps its title.
        QCOMPARE(providerTitle(sheet, OAuthProvider::google), QStringLiteral("Connecting to Google…"));
        QCOMPARE(providerButton(sheet, OAuthProvider::google)->accessibleName(),
                 QStringLiteral("Continue with Google"));
        QCOMPARE(providerTitle(sheet, OAuthProvider::apple), QStringLiteral("Continue with Apple"));
        QCOMPARE(field(sheet, "passwordField")->text(), QStringLiteral("typed"));

        QTest::mouseClick(cancelButton(sheet), Qt::LeftButton);

        // At once, not after the browser's ten minutes.
        QVERIFY(!rig.app.webSession->isOpen());
        QVERIFY(!rig.app.model->isLoading());
        // Cancelling also clears which provider was active, so the buttons show their normal
        // titles again.
        QCOMPARE(rig.app.model->activeOAuthProvider(), std::nullopt);
        QCOMPARE(rig.calls, QStringList{QStringLiteral("dismissed")});
    }

    // --- The unlock sheet -------------------------------------------------------------

    void anUnlockRunsOnUnlockedThenOnDismiss_data()
    {
        QTest::addColumn<bool>("secondFactor");
        QTest::newRow("password") << false;
        QTest::newRow("password, then a code") << true;
    }

    void anUnlockRunsOnUnlockedThenOnDismiss()
    {
        QFETCH(bool, secondFactor);
        SheetRig rig;
        QString factor;
        // The factor string is filled only in the two-factor row; the password row leaves it
        // empty.
        const StoredAccount account = rig.lockedEngineer(secondFactor, &factor);
        UnlockAccountSheet *sheet = rig.unlockSheet(account);
        QCOMPARE(primary(sheet)->title(), QStringLiteral("Unlock Account"));
        QTest::keyClicks(field(sheet, "passwordField"), rig.app.password);

        QTest::keyClick(field(sheet, "passwordField"), Qt::Key_Return);

        if (secondFactor) {
            // After the password, a second factor turns the unlock sheet into code entry instead
            // of closing it.
            QTRY_VERIFY(rig.app.model->requiresMfa());
            QTRY_VERIFY(!rig.app.model->isLoading());
            QCOMPARE(field(sheet, "passwordField")->text(), QString());
            QCOMPARE(primary(sheet)->title(), QStringLiteral("Verify"));
            // No callback runs until the code is accepted.
            QVERIFY(rig.calls.isEmpty());
            QTest::keyClicks(field(sheet, "verificationCodeField"), rig.app.auth.totpCode(factor));
            QTest::mouseClick(primary(sheet), Qt::LeftButton);
        }
        QTRY_VERIFY(sheet->isGone());
        // Success runs the unlock callback first, then dismissal, each once.
        QCOMPARE(rig.calls, QStringList({QStringLiteral("unlocked"), QStringLiteral("dismissed")}));
        QVERIFY(!rig.app.isLocked(account.id));
    }

    void aSheetClosedDuringASlowUnlockRunsNeitherAction()
    {
        SheetRig rig;
        const StoredAccount account = rig.lockedEngineer(false);
        // Delays the token answer by 300 ms so the sheet can be cancelled while the request is in
        // flight.
        rig.app.auth.script("POST", QStringLiteral("/auth/v1/token"),
                            doubles::ScriptedAnswer::delayed(std::chrono::milliseconds(300)));
        UnlockAccountSheet *sheet = rig.unlockSheet(account);
        QTest::keyClicks(field(sheet, "passwordField"), rig.app.password);
        QTest::keyClick(field(sheet, "passwordField"), Qt::Key_Return);
        // Checked without waiting, so the request was already running when Cancel is pressed.
        QVERIFY(rig.app.model->isLoading());

        QTest::mouseClick(cancelButton(sheet), Qt::LeftButton);
        // Cancel runs the dismiss callback at once, without waiting for the request.
        QCOMPARE(rig.calls, QStringList{QStringLiteral("dismissed")});

        // The unlock itself goes on and succeeds; the sheet it was started in is gone.
        QTRY_VERIFY(!rig.app.model->isLoading());
        QVERIFY(!rig.app.isLocked(account.id));
        // Once the request succeeds the list is unchanged: "unlocked" is not run for the closed
        // sheet, and "dismissed" is not run again.
        QCOMPARE(rig.calls, QStringList{QStringLiteral("dismissed")});
        QVERIFY(!sheet->isVisible());
    }

    void openingASheetClearsAnOldErrorExceptTheCodeSheet_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("sign-in") << "sign-in" << true;
        QTest::newRow("unlock") << "unlock" << true;
        QTest::newRow("code") << "code" << false;
    }

    void openingASheetClearsAnOldErrorExceptTheCodeSheet()
    {
        QFETCH(QString, kind);
        QFETCH(bool, cleared);
        SheetRig rig;
        const QString old = QStringLiteral("Velbrook could not load sessions.");
        rig.app.model->setErrorMessage(old);
        // Only the code row puts the model into code mode, which the code sheet is built for.
        rig.app.model->setRequiresMfa(kind == QStringLiteral("code"));

        QDialog *sheet = rig.sheetOfKind(kind);

        // The sign-in and unlock sheets clear the model's error on opening; the code sheet keeps
        // it and shows it in its banner.
        QCOMPARE(rig.app.model->errorMessage(), cleared ? std::nullopt : std::optional(old));
        QCOMPARE(banner(sheet)->isVisible(), !cleared);
        // The code sheet does not count as an authentication sheet in the model.
        QCOMPARE(rig.app.model->authenticationSheetOpen(), kind != QStringLiteral("code"));
    }

    void aBrowserThatWillNotOpenLeavesTheAddressToCopy()
    {
        SheetRig rig;
        // The browser double records each URL it is asked to open and reports failure.
        rig.app.browser.succeeds = false;
        UnlockAccountSheet *sheet =
            rig.unlockSheet(plainAccount(QStringLiteral("ada"), true, rig.app.clock.now()));
        auto *link = sheet->findChild<LinkButton *>(QStringLiteral("forgotPasswordLink"));
        auto *hint = sheet->findChild<QLabel *>(QStringLiteral("recoveryHint"));
        auto *failure = sheet->findChild<QLabel *>(QStringLiteral("recoveryFailure"));
        const QString firstHint =
            QStringLiteral("If you signed up with Google or Apple, try that sign-in button above.");
        QCOMPARE(hint->text(), firstHint);
        QVERIFY(!failure->isVisible());

        QTest::mouseClick(link, Qt::LeftButton);

        // The recovery URL was still requested, even though the open failed.
        QCOMPARE(rig.app.browser.opened, QList<QUrl>{VelbrookConfiguration::forgotPasswordURL()});
        QVERIFY(failure->isVisible());
        QCOMPARE(failure->text(),
                 QStringLiteral("Couldn’t open your browser. Visit velbrook.com/forgot-password "
                                "to reset your password."));
        // The failure text is selectable, so the user can copy the address by hand.
        QVERIFY(failure->textInteractionFlags() & Qt::TextSelectableByMouse);
        // A failed open leaves the hint on its first text.
        QCOMPARE(hint->text(), firstHint);

        // The second click succeeds: the failure hides and the hint moves on to the reset steps.
        rig.app.browser.succeeds = true;
        QTest::mouseClick(link, Qt::LeftButton);

        QVERIFY(!failure->isVisible());
        QCOMPARE(hint->text(),
                 QStringLiteral("Enter your account email in the browser and follow the reset link. "
                                "Then return here and sign in with your new password."));
    }

    // The browser's failure and the model's message never pile up: the newer one shows.
    void aNewerErrorTakesThePlaceOfTheOlder()
    {
        SheetRig rig;
        rig.app.browser.succeeds = false;
        SignInSheet *sheet = rig.signInSheet();
        auto *failure = sheet->findChild<QLabel *>(QStringLiteral("recoveryFailure"));
        QTest::keyClicks(field(sheet, "emailField"), email);
        // Return with no password makes the model post invalidCredentials to the banner.
        QTest::keyClick(field(sheet, "passwordField"), Qt::Key_Return);
        QTRY_VERIFY(banner(sheet)->isVisible());

        QTest::mouseClick(sheet->findChild<LinkButton *>(QStringLiteral("forgotPasswordLink")),
                          Qt::LeftButton);
        QTRY_VERIFY(failure->isVisible());
        // The browser failure replaces the model's banner instead of being shown next to it.
        QVERIFY(!banner(sheet)->isVisible());

        QTest::keyClick(field(sheet, "passwordField"), Qt::Key_Return);
        QTRY_VERIFY(banner(sheet)->isVisible());
        QCOMPARE(banner(sheet)->message(), invalidCredentials);
        // Then the model's answer replaces the browser failure in the same way.
        QVERIFY(!failure->isVisible());
    }

    void whatTheDesktopAnswersIsWhatTheSheetShows_data()
    {
        QTest::addColumn<int>("xdgOpen");
        QTest::newRow("no browser handler") << 3;
        QTest::newRow("a browser took the page") << 0;
    }

    void whatTheDesktopAnswersIsWhatTheSheetShows()
    {
        QFETCH(int, xdgOpen);
        const bool opens = xdgOpen == 0;
        XdgOpenStandIn desktop(xdgOpen);
        DesktopUrlOpener browser(std::chrono::seconds(60));
        SheetRig rig;
        // The browser double forwards each open to the real desktop opener and records every
        // answer it gets.
        rig.app.browser.passTo = &browser;
        SignInSheet *sheet = rig.signInSheet();
        auto *link = sheet->findChild<LinkButton *>(QStringLiteral("forgotPasswordLink"));
        auto *hint = sheet->findChild<QLabel *>(QStringLiteral("recoveryHint"));
        auto *failure = sheet->findChild<QLabel *>(QStringLiteral("recoveryFailure"));

        QTest::mouseClick(link, Qt::LeftButton);
        // The link waits for the desktop's answer.
        QVERIFY(!link->isEnabled());
        // One answer, true only for the 0 row; the link is enabled again once it arrives.
        QTRY_COMPARE(rig.app.browser.answers, QList<bool>{opens});
        QVERIFY(link->isEnabled());
        QCOMPARE(failure->isVisible(), !opens);
        QCOMPARE(
            hint->text(),
            opens ? QStringLiteral("Enter your account email in the browser and follow the reset link. "
                                   "Then return here and sign in with your new password.")
                  : QStringLiteral("If you signed up with Google or Apple, try that sign-in button above."));

        QTest::mouseClick(providerButton(sheet, OAuthProvider::google), Qt::LeftButton);
        // The provider click is the second open that reaches the desktop opener.
        QTRY_COMPARE(rig.app.browser.answers.size(), 2);
        // The second URL opened is the provider sign-in page.
        QCOMPARE(rig.app.browser.opened.constLast().path(), QStringLiteral("/auth/v1/authorize"));
        // Lets the model react to the desktop's answer before the sheet state is read.
        QCoreApplication::processEvents();
        if (opens) {
            // The page is in the browser: the sign-in waits for it to come back.
            QVERIFY(rig.app.webSession->isOpen());
            QVERIFY(rig.app.model->isLoading());
            QCOMPARE(providerTitle(sheet, OAuthProvider::google), QStringLiteral("Connecting to Google…"));
            QVERIFY(!banner(sheet)->isVisible());
            // Ends the open browser sign-in so it does not outlive the test.
            rig.app.model->cancelWebSignIn();
        } else {
            // Ended with the model's error, and every way in offered again.
            QVERIFY(!rig.app.webSession->isOpen());
            QVERIFY(!rig.app.model->isLoading());
            // When the desktop cannot open the page, the sign-in ends with this model message
            // instead of waiting for the browser.
            QCOMPARE(banner(sheet)->message(), QStringLiteral("Secure sign-in could not be presented."));
            QVERIFY(banner(sheet)->isVisible());
            QCOMPARE(providerTitle(sheet, OAuthProvider::google), QStringLiteral("Continue with Google"));
            QVERIFY(providerButton(sheet, OAuthProvider::google)->isEnabled());
            QVERIFY(providerButton(sheet, OAuthProvider::apple)->isEnabled());
            QVERIFY(link->isEnabled());
            QVERIFY(rig.calls.isEmpty());
        }
    }

    void anAnswerForAnEarlierShowingIsDropped()
    {
        // Exit status 3, so on its own this answer would show the failure text.
        XdgOpenStandIn desktop(3);
        DesktopUrlOpener browser(std::chrono::seconds(60));
        SheetRig rig;
        rig.app.browser.passTo = &browser;
        SignInSheet *sheet = rig.signInSheet();
        auto *recovery = sheet->findChild<PasswordRecoveryHelp *>();
        QTest::mouseClick(sheet->findChild<LinkButton *>(QStringLiteral("forgotPasswordLink")),
                          Qt::LeftButton);
        // The recovery open is still waiting for the desktop's answer.
        QVERIFY(recovery->isOpening());

        // Code entry and back: the component is shown anew before the desktop answers.
        rig.app.model->setRequiresMfa(true);
        rig.app.model->setRequiresMfa(false);

        QTRY_COMPARE(rig.app.browser.answers.size(), 1);
        QCoreApplication::processEvents();
        // The late failure is ignored: nothing is pending or failed, the failure text is hidden
        // and the link is usable.
        QVERIFY(!recovery->isOpening());
        QVERIFY(!recovery->openFailed());
        QVERIFY(!sheet->findChild<QLabel *>(QStringLiteral("recoveryFailure"))->isVisible());
        QVERIFY(sheet->findChild<LinkButton *>(QStringLiteral("forgotPasswordLink"))->isEnabled());
    }

    // --- The code sheet ---------------------------------------------------------------

    void theCodeSheetAsksTheModelAndCancelDropsTheChallenge()
    {
        SheetRig rig;
        rig.app.world.seedMfaEngineer(email, rig.app.password);
        // The password step returns false because a second factor is needed, and it leaves a
        // challenge pending in the client.
        QVERIFY(!runSync(rig.app.model->signIn(email, rig.app.password, SignInIntent::engineer())));
        QVERIFY(rig.app.client->pendingMfa().has_value());
        auto *sheet = new MfaVerificationSheet(*rig.app.model, &rig.window);
        sheet->open();
        QTest::keyClicks(field(sheet, "verificationCodeField"), QStringLiteral("12345"));
        // Five digits keep the button disabled.
        QVERIFY(!primary(sheet)->isEnabled());

        // Return asks the model even so; its answer shows in the sheet.
        QTest::keyClick(field(sheet, "verificationCodeField"), Qt::Key_Return);
        // The model refuses the short code and reports it; the challenge stays in place.
        QTRY_COMPARE(banner(sheet)->message(), QStringLiteral("Enter the six-digit verification code."));
        QVERIFY(banner(sheet)->isVisible());
        QVERIFY(rig.app.model->requiresMfa());

        QTest::mouseClick(cancelButton(sheet), Qt::LeftButton);

        // Cancel closes the code sheet and drops the challenge from both the model and the client.
        QVERIFY(sheet->isGone());
        QVERIFY(!rig.app.model->requiresMfa());
        QVERIFY(!rig.app.client->pendingMfa().has_value());
    }

    // --- As a user sees them ----------------------------------------------------------

    // The keyboard starts in the first empty field, and moves to the code field when the
    // code is asked for.
    void theFirstEmptyFieldTakesTheKeyboard_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("codePending");
        QTest::addColumn<bool>("codeAskedLater");
        QTest::addColumn<QString>("focused");
        const QString code = QStringLiteral("verificationCodeField");
        // A new sign-in sheet focuses the address; an unlock sheet, with its account already
        // given, focuses the password field.
        QTest::newRow("sign-in") << "sign-in" << false << false << QStringLiteral("emailField");
        QTest::newRow("sign-in, code asked") << "sign-in" << false << true << code;
        QTest::newRow("unlock") << "unlock" << false << false << QStringLiteral("passwordField");
        // When a code is already pending, the unlock sheet opens with the code field focused.
        QTest::newRow("unlock, code pending") << "unlock" << true << false << code;
        QTest::newRow("unlock, code asked") << "unlock" << false << true << code;
        QTest::newRow("code sheet") << "code" << true << false << code;
    }

    void theFirstEmptyFieldTakesTheKeyboard()
    {
        QFETCH(QString, kind);
        QFETCH(bool, codePending);
        QFETCH(bool, codeAskedLater);
        QFETCH(QString, focused);
        SheetRig rig;
        rig.app.model->setRequiresMfa(codePending);

        QDialog *sheet = rig.sheetOfKind(kind);
        // Focus is only meaningful once the sheet is the active window.
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        if (codeAskedLater) {
            // Switching to code entry after opening has to move focus to the code field.
            rig.app.model->setRequiresMfa(true);
        }

        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
        // The focused widget must be visible, not a field hidden by the mode switch.
        QVERIFY(QApplication::focusWidget()->isVisible());
    }

    void sheetsAsUsersSeeThem_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("dark");
        // Seven scenes, each in light and dark, give fourteen rows.
        for (const char *scene : {"sign-in-engineer", "sign-in-studio-owner", "sign-in-code-with-error",
                                  "sign-in-connecting-google", "sign-in-no-browser", "unlock-browser-failed",
                                  "code-sheet-error"}) {
            QTest::addRow("%s light", scene) << QString::fromLatin1(scene) << false;
            QTest::addRow("%s dark", scene) << QString::fromLatin1(scene) << true;
        }
    }

    void sheetsAsUsersSeeThem()
    {
        QFETCH(QString, scene);
        QFETCH(bool, dark);
        SheetRig rig;
        // The name holds an apostrophe, an ampersand and a tag-like "<b>"; the screenshot check
        // runs with them shown in the sheet.
        EngineerIdentity mara{12,
                              7,
                              QStringLiteral("North Room"),
                              QStringLiteral("Mara O’Neil & Co <b>"),
                              QStringLiteral("Assistant"),
                              std::nullopt};
        // Every scene assigns both sheet types to this pointer, so both derive from ModalSheet.
        ModalSheet *sheet = nullptr;
        if (scene == QStringLiteral("sign-in-engineer")) {
            sheet = rig.signInSheet();
            QTest::keyClicks(field(sheet, "emailField"), email);
            QTest::keyClicks(field(sheet, "passwordField"), QStringLiteral("secret1"));
        } else if (scene == QStringLiteral("sign-in-studio-owner")) {
            sheet = rig.signInSheet(SignInIntent::studioOwner());
        } else if (scene == QStringLiteral("sign-in-code-with-error")) {
            sheet = rig.signInSheet(SignInIntent::rosterEngineer(mara));
            rig.app.model->setRequiresMfa(true);
            // Four digits short of nothing: five digits typed with an error set, to show the error
            // banner alongside a part-filled code.
            QTest::keyClicks(field(sheet, "verificationCodeField"), QStringLiteral("12345"));
            rig.app.model->setErrorMessage(
                QStringLiteral("Verification failed. Check the code or sign in again."));
        } else if (scene == QStringLiteral("sign-in-connecting-google")) {
            sheet = rig.signInSheet();
            QTest::mouseClick(providerButton(sheet, OAuthProvider::google), Qt::LeftButton);
            QTRY_VERIFY(rig.app.webSession->isOpen());
        } else if (scene == QStringLiteral("sign-in-no-browser")) {
            rig.app.browser.succeeds = false;
            sheet = rig.signInSheet();
            QTest::mouseClick(sheet->findChild<LinkButton *>(QStringLiteral("forgotPasswordLink")),
                              Qt::LeftButton);
            // With recovery already failed, the Google button also fails and leaves the model's
            // banner.
            QTest::mouseClick(providerButton(sheet, OAuthProvider::google), Qt::LeftButton);
            QTRY_VERIFY(banner(sheet)->isVisible());
        } else if (scene == QStringLiteral("unlock-browser-failed")) {
            rig.app.browser.succeeds = false;
            StoredAccount account = plainAccount(QStringLiteral("ada"), true, rig.app.clock.now());
            account.displayName = QStringLiteral("Ada Lovelace");
            sheet = rig.unlockSheet(account);
            QTest::mouseClick(sheet->findChild<LinkButton *>(QStringLiteral("forgotPasswordLink")),
                              Qt::LeftButton);
        } else {
            // Code mode is set before the code sheet is built, as the sheet is built for a pending
            // code.
            rig.app.model->setRequiresMfa(true);
            auto *code = new MfaVerificationSheet(*rig.app.model, &rig.window);
            code->open();
            QTest::keyClicks(field(code, "verificationCodeField"), QStringLiteral("1234"));
            rig.app.model->setErrorMessage(QStringLiteral("Enter the six-digit verification code."));
            sheet = code;
        }
        // The palette is applied after the scene is built, so the screenshot shows the finished
        // state.
        sheet->setPalette(dark ? darkPalette() : lightPalette());
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // Lets pending layout and paint events run before measuring.
        QCoreApplication::processEvents();

        verifyPlainAndUnclipped(*sheet);
        // Stops here so a failed layout check does not go on to more checks or a screenshot.
        if (QTest::currentTestFailed()) {
            return;
        }
        // The sign-in sheet is 460 wide; the unlock and code sheets are 440.
        QCOMPARE(sheet->width(), sheet->objectName() == QStringLiteral("signInSheet") ? 460 : 440);
        // The sheet must be at least as tall as its layout needs at that width, so nothing is cut
        // off at the bottom.
        QVERIFY(sheet->height() >= sheet->layout()->totalHeightForWidth(sheet->width()));
        if (primary(sheet)->isEnabled()) {
            // Starts from the first visible field in this order; tabbing from it must reach the
            // primary button.
            for (const char *name : {"emailField", "passwordField", "verificationCodeField"}) {
                if (QLineEdit *first = field(sheet, name); first && first->isVisible()) {
                    QVERIFY(tabReaches(first, primary(sheet)));
                    break;
                }
            }
        }
        // Names the file after the scene and the palette, for example
        // "sheet-unlock-browser-failed-dark".
        saveScreenshot(*sheet, QStringLiteral("sheet-") + scene +
                                   (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));

        // Closes the sheet before the rig and its window are destroyed.
        sheet->closeByCode();
    }
};

// The test class is declared in this source file, so its moc output is included here.
QTEST_MAIN(TestAccountSheets)
#include "TestAccountSheets.moc"

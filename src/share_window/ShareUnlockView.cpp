/*
 * Builds the unlock step and keeps it in line with the model. The constructor lays out the account
 * card, the provider buttons, the password and code fields, an error banner and an action row. It
 * then connects each model change to one show method and runs every show method once. Typed text
 * goes into the model through setPassword and setVerificationCode, and comes back through
 * showPassword or showCode, which rewrite a field only when its text differs. showEnabled alone
 * decides which buttons respond. Requests leave as signals for the owner to carry out.
 */
#include "share_window/ShareUnlockView.h"

#include "share_extension/ShareStrings.h"
#include "share_window/PageScroller.h"
#include "share_window/ProviderButton.h"
#include "share_window/SharePrimaryButton.h"
#include "share_window/ShareStepHeader.h"
#include "share_window/VerificationCodeField.h"
#include "ui_kit/AccountAvatar.h"
#include "ui_kit/ElidedLabel.h"
#include "ui_kit/ErrorBanner.h"
#include "ui_kit/PaletteTint.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SurfaceCard.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velbrook {

namespace {

// The expanding width lets the two rules share the space on either side of the label between them.
QFrame *rule()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    PaletteTint::apply(line, PaletteColor::quaternaryText);
    return line;
}

} // namespace

ShareUnlockView::ShareUnlockView(ShareViewModel &model, AvatarPictureLoader *pictures, QWidget *parent)
    : QWidget(parent), m_model(model), m_accountCard(new SurfaceCard(12)),
      m_avatar(new AccountAvatar(pictures, 44)), m_name(new ElidedLabel), m_email(new ElidedLabel),
      m_password(new QLineEdit), m_code(new VerificationCodeField), m_banner(new ErrorBanner),
      m_actions(new QWidget), m_unlock(new SharePrimaryButton(ShareStrings::unlockSessions()))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 14, 20, 14);
    stack->setSpacing(12);
    stack->addWidget(
        new ShareStepHeader(QStringLiteral("1"), ShareStrings::unlockTitle(), ShareStrings::unlockDetail()));

    m_accountCard->setObjectName(QStringLiteral("accountCard"));
    auto *accountRow = new QHBoxLayout;
    accountRow->setSpacing(12);
    accountRow->addWidget(m_avatar);
    auto *accountTexts = new QVBoxLayout;
    accountTexts->setSpacing(3);
    m_name->setFont(Typography::font(TextStyle::headline));
    m_name->setObjectName(QStringLiteral("accountName"));
    m_email->setFont(Typography::font(TextStyle::caption));
    m_email->setColor(PaletteColor::secondaryText);
    accountTexts->addWidget(m_name);
    accountTexts->addWidget(m_email);
    accountRow->addLayout(accountTexts, 1);
    m_accountCard->contentLayout()->addLayout(accountRow);
    stack->addWidget(m_accountCard);

    // Both providers for every account, Google first: how the account signs in today
    // does not limit how it may unlock.
    auto *providers = new QVBoxLayout;
    providers->setSpacing(9);
    for (const OAuthProvider provider : {OAuthProvider::google, OAuthProvider::apple}) {
        auto *button = new ProviderButton(provider);
        // The lambda captures the provider by value, so each button emits the provider it was made
        // for.
        connect(button, &QPushButton::clicked, this, [this, provider] { emit providerChosen(provider); });
        providers->addWidget(button);
        m_providers.append(button);
    }
    stack->addLayout(providers);

    auto *divider = new QHBoxLayout;
    divider->setSpacing(10);
    divider->addWidget(rule(), 1);
    QLabel *orPassword =
        PlainText::label(ShareStrings::orUsePassword(), TextStyle::caption2, PaletteColor::tertiaryText);
    QFont spaced = Typography::font(TextStyle::caption2, QFont::DemiBold);
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    orPassword->setFont(spaced);
    // The fixed size holds the label at its text width, so the two rules, each with stretch 1,
    // take the rest.
    orPassword->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    divider->addWidget(orPassword);
    divider->addWidget(rule(), 1);
    stack->addLayout(divider);

    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(ShareStrings::passwordPlaceholder());
    m_password->setAccessibleName(ShareStrings::passwordPlaceholder());
    stack->addWidget(m_password);
    m_code->setObjectName(QStringLiteral("codeField"));
    m_code->setPlaceholderText(ShareStrings::codePlaceholder());
    m_code->setAccessibleName(ShareStrings::codePlaceholder());
    stack->addWidget(m_code);

    stack->addWidget(m_banner);

    m_actions->setObjectName(QStringLiteral("unlockActions"));
    // Both buttons sit in one widget, so PageScroller::reveal has a single widget to bring into
    // view.
    auto *buttons = new QHBoxLayout(m_actions);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto *another = new QPushButton(ShareStrings::chooseAnotherEngineer());
    another->setObjectName(QStringLiteral("chooseAnotherButton"));
    buttons->addWidget(another);
    buttons->addStretch(1);
    m_unlock->setObjectName(QStringLiteral("unlockButton"));
    buttons->addWidget(m_unlock);
    stack->addWidget(m_actions);

    QLabel *note =
        PlainText::label(ShareStrings::webSignInNote(), TextStyle::caption, PaletteColor::secondaryText);
    note->setWordWrap(true);
    stack->addWidget(note);
    stack->addStretch(1);

    // What is typed is for the button below it: on a short window the page scrolls so
    // that both show.
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_model.setPassword(text);
        PageScroller::reveal(m_actions);
    });
    connect(m_code, &VerificationCodeField::codeEdited, this, [this](const QString &code) {
        m_model.setVerificationCode(code);
        PageScroller::reveal(m_actions);
    });
    // With these filters, eventFilter sees each key before the field handles it.
    m_password->installEventFilter(this);
    m_code->installEventFilter(this);
    connect(m_unlock, &QPushButton::clicked, this, &ShareUnlockView::unlockRequested);
    connect(another, &QPushButton::clicked, this, &ShareUnlockView::changeEngineerRequested);

    connect(&m_model, &ShareViewModel::selectedAccountChanged, this, &ShareUnlockView::showAccount);
    connect(&m_model, &ShareViewModel::requiresMfaChanged, this, &ShareUnlockView::showCredential);
    connect(&m_model, &ShareViewModel::passwordChanged, this, &ShareUnlockView::showPassword);
    connect(&m_model, &ShareViewModel::verificationCodeChanged, this, &ShareUnlockView::showCode);
    connect(&m_model, &ShareViewModel::errorMessageChanged, this, &ShareUnlockView::showError);
    connect(&m_model, &ShareViewModel::isOpeningAppChanged, this, &ShareUnlockView::showEnabled);
    // The model may already hold an account, a credential mode, typed text or an error before this
    // view exists, so each show method runs once now.
    showAccount();
    showCredential();
    showPassword();
    showCode();
    showError();
}

namespace {

// Key_Return is the main keyboard's key and Key_Enter the keypad's, and both count. Only presses
// count, so a release passes through.
bool isReturn(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// Return in a field is taken here and goes no further: QLineEdit would emit
// returnPressed and then pass the key on to the page, where it would ask again.
bool ShareUnlockView::eventFilter(QObject *watched, QEvent *event)
{
    if (isCredentialField(watched) && isReturn(event)) {
        emit unlockRequested();
        // Returning true consumes the press, so the field never handles it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ShareUnlockView::keyPressEvent(QKeyEvent *event)
{
    if (!isReturn(event)) {
        // Other keys go to QWidget, which ignores them so that they pass up to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    if (m_unlock->isEnabled()) {
        emit unlockRequested();
    }
    // Accepted even when the button is disabled, so this Return stops here and no parent acts on
    // it.
    event->accept();
}

bool ShareUnlockView::isCredentialField(const QObject *object) const
{
    // A null object, such as when nothing has focus, matches neither field.
    return object == m_password || object == m_code;
}

void ShareUnlockView::showAccount()
{
    const std::optional<StoredAccount> &account = m_model.selectedAccount();
    // With no account the card is hidden, and its labels keep their last texts unseen.
    m_accountCard->setVisible(account.has_value());
    if (account) {
        m_avatar->setPerson(account->displayName, account->avatarUrl);
        m_name->setText(account->displayName);
        m_email->setText(account->email);
    }
}

void ShareUnlockView::showCredential()
{
    const bool code = m_model.requiresMfa();
    // focusWidget() is the last child that was given focus even if the window is inactive;
    // hasFocus() adds that it holds focus now. This is read before either field is hidden below.
    const bool focused = isCredentialField(focusWidget()) && focusWidget()->hasFocus();
    m_password->setVisible(!code);
    m_code->setVisible(code);
    m_unlock->setText(code ? ShareStrings::verify() : ShareStrings::unlockSessions());
    // The cast compiles only because VerificationCodeField derives from QLineEdit, so one pointer
    // serves both fields.
    QLineEdit *field = code ? static_cast<QLineEdit *>(m_code) : m_password;
    // The page's setFocus, which ShareWindow calls for each step, is passed to whichever field is
    // showing.
    setFocusProxy(field);
    if (focused) {
        field->setFocus();
    }
    // The code is asked for once the password has been accepted, and the page has just
    // gone back to its top: on a short window the field and Verify would be out of sight.
    if (code) {
        PageScroller::reveal(m_actions);
    }
    showEnabled();
}

void ShareUnlockView::showPassword()
{
    // The comparison keeps an echo of what was just typed from rewriting the field and moving its
    // cursor to the end. setText does not emit textEdited, so this does not feed back into the
    // model.
    if (m_password->text() != m_model.password()) {
        m_password->setText(m_model.password());
    }
    showEnabled();
}

void ShareUnlockView::showCode()
{
    // The same guard applies to the code field.
    if (m_code->text() != m_model.verificationCode()) {
        m_code->setText(m_model.verificationCode());
    }
    showEnabled();
}

void ShareUnlockView::showError()
{
    m_banner->setMessage(m_model.errorMessage().value_or(QString()));
    m_banner->setVisible(m_model.errorMessage().has_value());
    // It shows below the field, where a short window may hide it.
    if (m_model.errorMessage()) {
        // Only a present message scrolls; clearing one leaves the page where it is.
        PageScroller::reveal(m_banner);
    }
}

void ShareUnlockView::showEnabled()
{
    const bool opening = m_model.isOpeningApp();
    // The password counts as typed, spaces included: the service judges it.
    const bool ready = m_model.requiresMfa()
                           ? m_model.verificationCode().size() == VerificationCodeField::length
                           : !m_model.password().isEmpty();
    // For example, with a code required and VerificationCodeField::length digits typed, the button
    // is still disabled while the app is opening.
    m_unlock->setEnabled(ready && !opening);
    // std::as_const keeps the loop from detaching the shared QList. While the app opens, neither
    // provider can be chosen.
    for (ProviderButton *button : std::as_const(m_providers)) {
        button->setEnabled(!opening);
    }
}

} // namespace velbrook

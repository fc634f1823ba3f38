/*
 * Builds the sheet that adds an account for a given SignInIntent. The constructor fills the base's
 * header with a badge, the intent's title and message, puts an email field into the base's
 * credentials area above its password field, and calls finishSetUp once all of that exists. The
 * overrides give the base the action's title, its readiness test and the two sign-in tasks, and
 * each task passes the intent to the model, so one sheet serves every kind of sign-in.
 */
#include "app/views/sheets/SignInSheet.h"

#include "app/model/AppModel.h"
#include "app/views/sheets/SheetStrings.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolBadge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velbrook {

SignInSheet::SignInSheet(AppModel &model, SignInIntent intent, UrlOpener &browser,
                         std::function<void()> onDismiss, QWidget *parent)
    : AccountSheet(model, browser, sheetWidth, SheetStrings::orUseEmailAndPassword(), std::move(onDismiss),
                   parent),
      m_intent(std::move(intent)), m_email(new QLineEdit)
{
    setObjectName(QStringLiteral("signInSheet"));
    setWindowTitle(m_intent.title());

    auto *title = PlainText::label(m_intent.title(), TextStyle::title2, PaletteColor::primaryText);
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setFont(Typography::font(TextStyle::title2, QFont::DemiBold));
    title->setWordWrap(true);
    auto *message = PlainText::label(m_intent.message(), TextStyle::callout, PaletteColor::secondaryText);
    message->setObjectName(QStringLiteral("sheetMessage"));
    message->setWordWrap(true);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    texts->addWidget(title);
    texts->addWidget(message);
    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new SymbolBadge(headerSymbol(m_intent), PaletteColor::accent, 48, 24), 0, Qt::AlignTop);
    header->addLayout(texts, 1);
    headerLayout()->addLayout(header);

    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setPlaceholderText(SheetStrings::email());
    m_email->setAccessibleName(SheetStrings::email());
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                 Qt::ImhNoPredictiveText);
    // refresh runs on every edit of the address, and that is where the result of
    // credentialsComplete can be read again.
    connect(m_email, &QLineEdit::textChanged, this, &SignInSheet::refresh);
    connect(m_email, &QLineEdit::returnPressed, this, &SignInSheet::submit);
    credentialsLayout()->addWidget(m_email);
    // Called only after both the header and the email field are in place.
    finishSetUp();
}

QString SignInSheet::headerSymbol(const SignInIntent &intent)
{
    // Only the studioOwner kind gets the building symbol; every other kind, a roster Engineer
    // included, shares the waveform symbol.
    return intent.kind() == SignInIntent::Kind::studioOwner ? QStringLiteral("building.2.crop.circle")
                                                            : QStringLiteral("waveform.circle");
}

QString SignInSheet::primaryTitle(const SignInIntent &intent)
{
    // The same split as headerSymbol: studioOwner reads "Enroll Studio", every other kind "Add
    // Engineer".
    return intent.kind() == SignInIntent::Kind::studioOwner ? SheetStrings::enrollStudio()
                                                            : SheetStrings::addEngineer();
}

QString SignInSheet::credentialsTitle() const
{
    return primaryTitle(m_intent);
}

bool SignInSheet::credentialsComplete() const
{
    // Only what the button needs: the model checks the address and the password's length.
    // A password of spaces is a password.
    return !m_email->text().trimmed().isEmpty() && !passwordField()->text().isEmpty();
}

QCoro::Task<bool> SignInSheet::credentialsAction()
{
    // The address is sent as typed, surrounding spaces included; the trim in credentialsComplete
    // only decides whether the action may run.
    return model().signIn(m_email->text(), passwordField()->text(), m_intent);
}

QCoro::Task<bool> SignInSheet::providerAction(OAuthProvider provider)
{
    // The intent goes along with the provider, so the model knows which kind of account this
    // provider sign-in adds.
    return model().signInWithOAuth(provider, m_intent);
}

} // namespace velbrook

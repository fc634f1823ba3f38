/*
 * Builds the sheet that reopens one stored account. Its header holds the account's avatar, an
 * "Unlock" title and the account's e-mail, followed by a fixed explanation, all added before
 * finishSetUp. There is no email field, so the password alone decides completeness, and both
 * actions pass the stored account to the model's unlock calls. On success the succeeded override
 * runs the optional onUnlocked callback.
 */
#include "app/views/sheets/UnlockAccountSheet.h"

#include "app/model/AppModel.h"
#include "app/views/sheets/SheetStrings.h"
#include "ui_kit/AccountAvatar.h"
#include "ui_kit/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velbrook {

UnlockAccountSheet::UnlockAccountSheet(AppModel &model, StoredAccount account, UrlOpener &browser,
                                       AvatarPictureLoader *pictures, std::function<void()> onUnlocked,
                                       std::function<void()> onDismiss, QWidget *parent)
    : AccountSheet(model, browser, sheetWidth, SheetStrings::orUseTheAccountPassword(), std::move(onDismiss),
                   parent),
      m_account(std::move(account)), m_onUnlocked(std::move(onUnlocked))
{
    setObjectName(QStringLiteral("unlockAccountSheet"));
    setWindowTitle(SheetStrings::unlockTitle(m_account.displayName));

    // `pictures` is handed to the avatar exactly as received, null included.
    auto *avatar = new AccountAvatar(pictures, 46);
    avatar->setPerson(m_account.displayName, m_account.avatarUrl);
    auto *title = PlainText::label(SheetStrings::unlockTitle(m_account.displayName), TextStyle::title2,
                                   PaletteColor::primaryText);
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setFont(Typography::font(TextStyle::title2, QFont::DemiBold));
    title->setWordWrap(true);
    auto *email = PlainText::label(m_account.email, TextStyle::callout, PaletteColor::secondaryText);
    email->setObjectName(QStringLiteral("sheetEmail"));
    email->setWordWrap(true);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(title);
    texts->addWidget(email);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(avatar, 0, Qt::AlignVCenter);
    header->addLayout(texts, 1);
    headerLayout()->addLayout(header);

    auto *explanation =
        PlainText::label(SheetStrings::unlockExplanation(), TextStyle::callout, PaletteColor::secondaryText);
    explanation->setObjectName(QStringLiteral("sheetMessage"));
    explanation->setWordWrap(true);
    headerLayout()->addWidget(explanation);
    finishSetUp();
}

QString UnlockAccountSheet::credentialsTitle() const
{
    return SheetStrings::unlockAccount();
}

bool UnlockAccountSheet::credentialsComplete() const
{
    // A password made only of spaces still counts; only an empty field is incomplete, the same
    // rule the sign-in sheet uses.
    return !passwordField()->text().isEmpty();
}

QCoro::Task<bool> UnlockAccountSheet::credentialsAction()
{
    // m_account is the copy taken at construction, so later changes to the stored list do not
    // reach this sheet.
    return model().unlock(m_account, passwordField()->text());
}

QCoro::Task<bool> UnlockAccountSheet::providerAction(OAuthProvider provider)
{
    return model().unlockWithOAuth(m_account, provider);
}

void UnlockAccountSheet::succeeded()
{
    // The callback is optional. The check keeps an empty std::function from being called, which
    // would throw bad_function_call.
    if (m_onUnlocked) {
        m_onUnlocked();
    }
}

} // namespace velbrook

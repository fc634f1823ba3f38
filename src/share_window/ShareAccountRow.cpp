/*
 * Fills a CardButton that has 14 px padding with an avatar, a name above an e-mail, a lock with a
 * sign-in caption, and a trailing chevron. setAccount copies the account in and updates every
 * part, so one row can be reused for another account. showsLock reports the lock group's own
 * hidden flag.
 */
#include "share_window/ShareAccountRow.h"

#include "share_extension/ShareStrings.h"
#include "ui_kit/AccountAvatar.h"
#include "ui_kit/ElidedLabel.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velbrook {

ShareAccountRow::ShareAccountRow(AvatarPictureLoader *pictures, QWidget *parent)
    : CardButton(14, parent), m_avatar(new AccountAvatar(pictures, 42)), m_name(new ElidedLabel),
      m_email(new ElidedLabel), m_lock(new QWidget)
{
    setObjectName(QStringLiteral("accountRow"));
    contentLayout()->setSpacing(12);
    contentLayout()->addWidget(m_avatar);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_name->setFont(Typography::font(TextStyle::headline));
    m_name->setColor(PaletteColor::primaryText);
    m_name->setObjectName(QStringLiteral("accountName"));
    m_email->setFont(Typography::font(TextStyle::caption));
    m_email->setColor(PaletteColor::secondaryText);
    texts->addWidget(m_name);
    texts->addWidget(m_email);
    // The stretch factor 1 gives the texts all spare width, which keeps the lock and the chevron
    // at the right edge.
    contentLayout()->addLayout(texts, 1);

    auto *lock = new QHBoxLayout(m_lock);
    lock->setContentsMargins(0, 0, 0, 0);
    lock->setSpacing(4);
    lock->addWidget(new SymbolLabel(QStringLiteral("lock"), PaletteColor::secondaryText, 11));
    lock->addWidget(
        PlainText::label(ShareStrings::signIn(), TextStyle::caption, PaletteColor::secondaryText));
    m_lock->setObjectName(QStringLiteral("signInLock"));
    contentLayout()->addWidget(m_lock);
    contentLayout()->addWidget(
        new SymbolLabel(QStringLiteral("chevron.right"), PaletteColor::tertiaryText, 12));
}

void ShareAccountRow::setAccount(const StoredAccount &account, bool locked)
{
    m_account = account;
    m_avatar->setPerson(account.displayName, account.avatarUrl);
    m_name->setText(account.displayName);
    m_email->setText(account.email);
    // The lock group is shown or hidden only here, so until the first setAccount it counts as
    // shown.
    m_lock->setVisible(locked);
    // The accessible name repeats the visible texts joined with commas, and adds the sign-in
    // caption only when the account is locked.
    QString name = account.displayName + QStringLiteral(", ") + account.email;
    if (locked) {
        name += QStringLiteral(", ") + ShareStrings::signIn();
    }
    setAccessibleName(name);
}

bool ShareAccountRow::showsLock() const
{
    // isHidden rather than isVisible, so the answer holds even while the row or its window is off
    // screen.
    return !m_lock->isHidden();
}

} // namespace velbrook

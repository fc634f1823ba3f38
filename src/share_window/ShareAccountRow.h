#pragma once

#include "foundation/state/StoredAccount.h"
#include "share_window/CardButton.h"

class QWidget;

namespace velbrook {

class AccountAvatar;
class AvatarPictureLoader;
class ElidedLabel;

// One Engineer account in the list: picture, name, e-mail, and "Sign in" with a lock
// when the account must be unlocked before its sessions show.
class ShareAccountRow final : public CardButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareAccountRow)

public:
    explicit ShareAccountRow(AvatarPictureLoader *pictures, QWidget *parent = nullptr);

    void setAccount(const StoredAccount &account, bool locked);
    const StoredAccount &account() const { return m_account; }
    bool showsLock() const;

private:
    StoredAccount m_account;
    AccountAvatar *m_avatar;
    ElidedLabel *m_name;
    ElidedLabel *m_email;
    QWidget *m_lock;
};

} // namespace velbrook

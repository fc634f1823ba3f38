#pragma once

#include "app/views/sheets/AccountSheet.h"
#include "foundation/state/StoredAccount.h"

namespace velbrook {

class AvatarPictureLoader;

// Opens a locked account stored on this computer again: Google, Apple or its password,
// then the code when the account has a second factor. Both providers are always offered.
class UnlockAccountSheet final : public AccountSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnlockAccountSheet)

public:
    static constexpr int sheetWidth = 440;

    // `onUnlocked` runs after a successful unlock, before `onDismiss`; it may be empty.
    // `pictures` may be null (the avatar then shows initials).
    UnlockAccountSheet(AppModel &model, StoredAccount account, UrlOpener &browser,
                       AvatarPictureLoader *pictures, std::function<void()> onUnlocked,
                       std::function<void()> onDismiss, QWidget *parent = nullptr);

    const StoredAccount &account() const { return m_account; }

protected:
    QString credentialsTitle() const override;
    bool credentialsComplete() const override;
    QCoro::Task<bool> credentialsAction() override;
    QCoro::Task<bool> providerAction(OAuthProvider provider) override;
    void succeeded() override;

private:
    StoredAccount m_account;
    std::function<void()> m_onUnlocked;
};

} // namespace velbrook

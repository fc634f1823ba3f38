#pragma once

#include "share_extension/ShareViewModel.h"

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace velbrook {

class AccountAvatar;
class AvatarPictureLoader;
class ElidedLabel;
class ErrorBanner;
class ProviderButton;
class SurfaceCard;
class VerificationCodeField;

// Step 1 for an account that must be unlocked: a web sign-in in the app, or the
// password here, then the six-digit code when the account asks for one.
//
// Return in the password or code field asks for one unlock whether or not the button
// is enabled (the model ignores an unlock without the input it needs); Return anywhere
// else on the page presses the button when it is enabled. One Return, one request.
class ShareUnlockView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareUnlockView)

public:
    ShareUnlockView(ShareViewModel &model, AvatarPictureLoader *pictures, QWidget *parent = nullptr);

    QPushButton *unlockButton() const { return m_unlock; }

signals:
    void unlockRequested();
    void providerChosen(velbrook::OAuthProvider provider);
    void changeEngineerRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showAccount();
    void showCredential();
    void showPassword();
    void showCode();
    void showError();
    void showEnabled();
    bool isCredentialField(const QObject *object) const;

    ShareViewModel &m_model;
    SurfaceCard *m_accountCard;
    AccountAvatar *m_avatar;
    ElidedLabel *m_name;
    ElidedLabel *m_email;
    QList<ProviderButton *> m_providers;
    QLineEdit *m_password;
    VerificationCodeField *m_code;
    ErrorBanner *m_banner;
    QWidget *m_actions;
    QPushButton *m_unlock;
};

} // namespace velbrook

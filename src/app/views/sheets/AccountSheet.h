#pragma once

#include "app/views/sheets/ModalSheet.h"
#include "foundation/api/OAuthProvider.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace velbrook {

class AppModel;
class ErrorBanner;
class MfaCodeField;
class OAuthProviderButtons;
class PasswordRecoveryHelp;
class ProminentButton;
class UrlOpener;

// What the sign-in and unlock sheets share: Google and Apple, a password, the code when
// the account asks for one, the model's error, Cancel and the main button. Everything is
// done by the model; the sheet collects input, starts the model's actions and shows what
// the model says.
//
// Return in a field submits; no button is a default button, so one Return is one action.
// Escape and Cancel close the sheet. `onDismiss` runs once when the user's sheet goes
// away (Cancel, Escape, success), never when its presenter closes it by code.
class AccountSheet : public ModalSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountSheet)

public:
    // The main button's action, Return in a field included. Nothing while the model is busy.
    void submit();
    void startProviderAction(OAuthProvider provider);

    bool isPrimaryDisabled() const;

protected:
    // `model` and `browser` must outlive the sheet. `width` is the sheet's, padding included.
    AccountSheet(AppModel &model, UrlOpener &browser, int width, const QString &dividerLabel,
                 std::function<void()> onDismiss, QWidget *parent);

    // Call at the end of the subclass's constructor, after its header and fields are in.
    void finishSetUp();

    // Above the input: the header and any explanation.
    QVBoxLayout *headerLayout() const { return m_headerLayout; }
    // Fields that come before the password.
    QVBoxLayout *credentialsLayout() const { return m_credentialsLayout; }
    QLineEdit *passwordField() const { return m_password; }
    AppModel &model() const { return m_model; }

    // The main button's title outside code entry.
    virtual QString credentialsTitle() const = 0;
    // Whether the fields are filled in enough to offer the main button.
    virtual bool credentialsComplete() const = 0;
    // The model's operations; each returns the running task.
    virtual QCoro::Task<bool> credentialsAction() = 0;
    virtual QCoro::Task<bool> providerAction(OAuthProvider provider) = 0;
    // After a successful action, before the sheet closes.
    virtual void succeeded() {}

    // Re-reads what the sheet shows; the subclass calls it when its own fields change.
    void refresh();

private:
    static QCoro::Task<> finishAction(QPointer<AccountSheet> self, AppModel *model, QCoro::Task<bool> action,
                                      bool clearsPasswordOnCode);
    void showInputMode();

    AppModel &m_model;
    std::function<void()> m_onDismiss;

    QVBoxLayout *m_headerLayout;
    QWidget *m_credentials;
    QVBoxLayout *m_credentialsLayout;
    OAuthProviderButtons *m_providers;
    QLineEdit *m_password;
    PasswordRecoveryHelp *m_recovery;
    MfaCodeField *m_code;
    ErrorBanner *m_banner;
    QPushButton *m_cancel;
    ProminentButton *m_primary;
    bool m_showsCodeEntry = false;
    // The model's message came before the browser's failure, which shows in its place.
    bool m_bannerSuperseded = false;
};

} // namespace velbrook

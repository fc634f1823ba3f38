#pragma once

#include "app/model/SignInIntent.h"
#include "app/views/sheets/AccountSheet.h"

namespace velbrook {

// Adds an account to this computer: an Engineer, a named Engineer of the enrolled
// Studio's roster, or a Studio owner, as the intent says. Fields start empty.
class SignInSheet final : public AccountSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignInSheet)

public:
    static constexpr int sheetWidth = 460;

    SignInSheet(AppModel &model, SignInIntent intent, UrlOpener &browser, std::function<void()> onDismiss,
                QWidget *parent = nullptr);

    const SignInIntent &intent() const { return m_intent; }

    static QString headerSymbol(const SignInIntent &intent);
    static QString primaryTitle(const SignInIntent &intent);

protected:
    QString credentialsTitle() const override;
    bool credentialsComplete() const override;
    QCoro::Task<bool> credentialsAction() override;
    QCoro::Task<bool> providerAction(OAuthProvider provider) override;

private:
    SignInIntent m_intent;
    QLineEdit *m_email;
};

} // namespace velbrook

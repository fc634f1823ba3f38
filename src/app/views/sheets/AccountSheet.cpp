/*
 * Runs a sign-in sheet with provider buttons, a credentials area, a recovery link, a multi-factor
 * code field, an error banner, and Cancel and primary buttons. refresh sets every control from the
 * model's loading, multi-factor, provider and error values, and runs again on each of their
 * signals and on typing. Submitting and choosing a provider start a model task that finishAction
 * awaits; on success it calls succeeded and accepts the sheet unless the sheet has gone meanwhile.
 * finishSetUp adds the password field after the widgets already in the credentials layout and
 * fixes the tab order from them.
 */
#include "app/views/sheets/AccountSheet.h"

#include "app/model/AppModel.h"
#include "app/views/sheets/AuthenticationSheetEffects.h"
#include "app/views/sheets/MfaCodeField.h"
#include "app/views/sheets/OAuthProviderButtons.h"
#include "app/views/sheets/PasswordRecoveryHelp.h"
#include "app/views/sheets/SheetStrings.h"
#include "app/views/sheets/SignInDivider.h"
#include "ui_kit/ErrorBanner.h"
#include "ui_kit/LinkButton.h"
#include "ui_kit/ProminentButton.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velbrook {

namespace {
constexpr int padding = 24;
constexpr int spacing = 20;
} // namespace

AccountSheet::AccountSheet(AppModel &model, UrlOpener &browser, int width, const QString &dividerLabel,
                           std::function<void()> onDismiss, QWidget *parent)
    : ModalSheet(width, parent), m_model(model), m_onDismiss(std::move(onDismiss)),
      m_headerLayout(new QVBoxLayout), m_credentials(new QWidget), m_credentialsLayout(new QVBoxLayout),
      m_providers(new OAuthProviderButtons), m_password(new QLineEdit),
      m_recovery(new PasswordRecoveryHelp(browser)), m_code(new MfaCodeField), m_banner(new ErrorBanner),
      m_cancel(new QPushButton(SheetStrings::cancel())), m_primary(new ProminentButton(QString()))
{
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    m_headerLayout->setSpacing(spacing);

    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(SheetStrings::password());
    m_password->setAccessibleName(SheetStrings::password());
    m_credentialsLayout->setContentsMargins(0, 0, 0, 0);
    m_credentialsLayout->setSpacing(12);

    auto *credentials = new QVBoxLayout(m_credentials);
    credentials->setContentsMargins(0, 0, 0, 0);
    credentials->setSpacing(spacing);
    credentials->addWidget(m_providers);
    credentials->addWidget(new SignInDivider(dividerLabel));
    credentials->addLayout(m_credentialsLayout);
    credentials->addWidget(m_recovery);

    m_banner->setObjectName(QStringLiteral("sheetErrorBanner"));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAutoDefault(false);
    m_primary->setObjectName(QStringLiteral("primaryButton"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_primary);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    layout->addLayout(m_headerLayout);
    layout->addWidget(m_credentials);
    layout->addWidget(m_code);
    layout->addWidget(m_banner);
    layout->addLayout(buttons);

    connect(m_providers, &OAuthProviderButtons::providerChosen, this, &AccountSheet::startProviderAction);
    connect(m_password, &QLineEdit::textChanged, this, &AccountSheet::refresh);
    connect(m_password, &QLineEdit::returnPressed, this, &AccountSheet::submit);
    connect(m_code, &MfaCodeField::codeChanged, this, &AccountSheet::refresh);
    connect(m_code, &MfaCodeField::submitted, this, &AccountSheet::submit);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_primary, &QPushButton::clicked, this, &AccountSheet::submit);

    for (auto signal : {&AppModel::isLoadingChanged, &AppModel::requiresMfaChanged,
                        &AppModel::activeOAuthProviderChanged}) {
        connect(&m_model, signal, this, &AccountSheet::refresh);
    }
    // One error at a time, the newer one: the model's message in the banner, or the
    // browser's failure under the recovery link.
    connect(&m_model, &AppModel::errorMessageChanged, this, [this] {
        // The newer error wins. A model error clears any supersession of the banner and dismisses
        // a browser failure shown under the recovery link.
        m_bannerSuperseded = false;
        if (m_model.errorMessage()) {
            m_recovery->dismissFailure();
        }
        refresh();
    });
    connect(m_recovery, &PasswordRecoveryHelp::failed, this, [this] {
        // A browser failure hides the banner without clearing the model's error. The next
        // errorMessageChanged shows the banner again.
        m_bannerSuperseded = true;
        refresh();
    });
    connect(this, &ModalSheet::presented, this, [this] { authenticationSheetDidAppear(m_model); });
    connect(this, &ModalSheet::gone, this, [this](bool byUser) {
        authenticationSheetDidDisappear(m_model);
        // m_onDismiss runs only when `byUser` is set, and only if a callback was given.
        if (byUser && m_onDismiss) {
            m_onDismiss();
        }
    });
}

void AccountSheet::finishSetUp()
{
    // The password field goes last, after any widgets already placed in the credentials layout.
    m_credentialsLayout->addWidget(m_password);
    // Top to bottom, whatever order the parts were built in.
    QList<QWidget *> order{m_providers->button(OAuthProvider::google),
                           m_providers->button(OAuthProvider::apple)};
    for (int index = 0; index < m_credentialsLayout->count(); ++index) {
        if (QWidget *widget = m_credentialsLayout->itemAt(index)->widget()) {
            order.append(widget);
        }
    }
    order << m_recovery->findChild<LinkButton *>() << m_code->lineEdit() << m_cancel << m_primary;
    // Linking each pair gives this tab order: Google, Apple, the credential fields in layout
    // order, the recovery link, the code field, Cancel, then the primary button.
    for (qsizetype index = 1; index < order.size(); ++index) {
        QWidget::setTabOrder(order[index - 1], order[index]);
    }
    // Seeded from the model so that the first refresh sees no change of mode and moves no focus.
    m_showsCodeEntry = m_model.requiresMfa();
    refresh();
}

void AccountSheet::submit()
{
    // Return in the password field and code submission bypass the disabled primary button, so a
    // running task is guarded against here.
    if (m_model.isLoading()) {
        return;
    }
    if (m_model.requiresMfa()) {
        // With `true`, a password still in the field is cleared whenever the model requires a code
        // after the action.
        finishAction(this, &m_model, m_model.verifyMfa(m_code->code()), true);
    } else {
        finishAction(this, &m_model, credentialsAction(), true);
    }
}

void AccountSheet::startProviderAction(OAuthProvider provider)
{
    // The password typed so far stays: a provider asking for a code is no reason to drop it.
    finishAction(this, &m_model, providerAction(provider), false);
}

// The coroutine may resume after the sheet is deleted, so it works through a QPointer, which is
// null by then, instead of `this`.
QCoro::Task<> AccountSheet::finishAction(QPointer<AccountSheet> self, AppModel *model,
                                         QCoro::Task<bool> action, bool clearsPasswordOnCode)
{
    bool succeeded = false;
    try {
        // A failed action leaves `succeeded` false whether it returned false or threw.
        succeeded = co_await std::move(action);
    } catch (...) {
        // The model's operations report through errorMessage; nothing more to show here.
    }
    // A sheet the user closed while this ran is done with: its result acts for nobody.
    if (!self || self->isGone()) {
        co_return;
    }
    if (clearsPasswordOnCode && model->requiresMfa()) {
        self->m_password->clear();
    }
    if (!succeeded) {
        co_return;
    }
    // succeeded() may close or delete the sheet, so `self` is checked again before accepting.
    self->succeeded();
    if (self && !self->isGone()) {
        self->accept();
    }
}

bool AccountSheet::isPrimaryDisabled() const
{
    if (m_model.isLoading()) {
        return true;
    }
    if (m_model.requiresMfa()) {
        // In code entry, only a code of exactly MfaCodeField::codeLength characters enables the
        // button.
        return m_code->code().size() != MfaCodeField::codeLength;
    }
    return !credentialsComplete();
}

void AccountSheet::refresh()
{
    const bool loading = m_model.isLoading();
    showInputMode();
    m_providers->setActiveProvider(m_model.activeOAuthProvider());
    m_providers->setButtonsDisabled(loading);
    m_recovery->setLinkDisabled(loading);
    m_primary->setTitle(m_model.requiresMfa() ? SheetStrings::verify() : credentialsTitle());
    m_primary->setBusy(loading);
    m_primary->setDisabled(isPrimaryDisabled());
    const std::optional<QString> &error = m_model.errorMessage();
    // The text is set even while the banner is hidden, so it is current when a later refresh shows
    // it.
    m_banner->setMessage(error.value_or(QString()));
    m_banner->setVisible(error.has_value() && !m_bannerSuperseded);
}

void AccountSheet::showInputMode()
{
    const bool codeEntry = m_model.requiresMfa();
    // Focus moves and the recovery help resets only when the mode changes, not on every refresh.
    const bool switching = codeEntry != m_showsCodeEntry;
    m_showsCodeEntry = codeEntry;
    m_credentials->setVisible(!codeEntry);
    m_code->setVisible(codeEntry);
    if (!switching) {
        return;
    }
    if (codeEntry) {
        // The field that had focus is gone; the code is what the user types next.
        m_code->lineEdit()->setFocus();
    } else {
        m_recovery->reset();
    }
}

} // namespace velbrook

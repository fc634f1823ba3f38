/*
 * Builds the stand-alone code sheet from an MfaCodeField, a banner for the model's error, Cancel
 * and Verify. Typing in the field, Return and the Verify button all feed verify(), which hands the
 * code to the model and lets the task run on its own. refresh() re-reads the code's length, the
 * model's busy flag and its error whenever any of them changes. Only a close by the user gives up
 * the challenge in the model; a close by code leaves it alone.
 */
#include "app/views/sheets/MfaVerificationSheet.h"

#include "app/model/AppModel.h"
#include "app/views/sheets/MfaCodeField.h"
#include "app/views/sheets/SheetStrings.h"
#include "ui_kit/ErrorBanner.h"
#include "ui_kit/ProminentButton.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace velbrook {

namespace {
// Keeps the verification task running to its end and swallows any exception, so a failure never
// leaves the sheet; the task's result is not read.
QCoro::Task<> awaitVerification(QCoro::Task<bool> verification)
{
    try {
        co_await std::move(verification);
    } catch (...) {
        // The model reports through errorMessage.
    }
}
} // namespace

MfaVerificationSheet::MfaVerificationSheet(AppModel &model, QWidget *parent)
    : ModalSheet(sheetWidth, parent), m_model(model), m_code(new MfaCodeField), m_banner(new ErrorBanner),
      m_verify(new ProminentButton(SheetStrings::verify()))
{
    setObjectName(QStringLiteral("mfaVerificationSheet"));
    setWindowTitle(SheetStrings::twoFactorHeading());

    auto *cancel = new QPushButton(SheetStrings::cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Not auto-default, so Return in the code field never presses Cancel; Return reaches verify()
    // through submitted() instead.
    cancel->setAutoDefault(false);
    m_verify->setObjectName(QStringLiteral("primaryButton"));
    m_banner->setObjectName(QStringLiteral("sheetErrorBanner"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_verify);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    layout->addWidget(m_code);
    layout->addWidget(m_banner);
    layout->addLayout(buttons);

    connect(m_code, &MfaCodeField::codeChanged, this, &MfaVerificationSheet::refresh);
    connect(m_code, &MfaCodeField::submitted, this, &MfaVerificationSheet::verify);
    connect(m_verify, &QPushButton::clicked, this, &MfaVerificationSheet::verify);
    // reject() ends in finished, so ModalSheet emits gone(true) and the handler below drops the
    // challenge.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_model, &AppModel::isLoadingChanged, this, &MfaVerificationSheet::refresh);
    connect(&m_model, &AppModel::errorMessageChanged, this, &MfaVerificationSheet::refresh);
    // byUser is false after closeByCode(), when the presenter closes the sheet because the wait
    // for a code has ended, so nothing is dropped then.
    connect(this, &ModalSheet::gone, this, [this](bool byUser) {
        if (byUser) {
            m_model.setRequiresMfa(false);
            m_model.cancelPendingMfa();
        }
    });
    // Sets the button and banner before the first show, so with an empty code Verify starts out
    // disabled.
    refresh();
}

void MfaVerificationSheet::verify()
{
    // The model refuses a second verification while one runs; success ends the challenge,
    // and the presenter then closes this sheet.
    awaitVerification(m_model.verifyMfa(m_code->code()));
}

void MfaVerificationSheet::refresh()
{
    // Verify is offered only with exactly six digits and no model action running: "12345" keeps it
    // disabled, and "123456" enables it unless isLoading() is true.
    m_verify->setDisabled(m_code->code().size() != MfaCodeField::codeLength || m_model.isLoading());
    const std::optional<QString> &error = m_model.errorMessage();
    // With no error the text is emptied and the banner hidden; showing or hiding it makes
    // ModalSheet refit its height.
    m_banner->setMessage(error.value_or(QString()));
    m_banner->setVisible(error.has_value());
}

} // namespace velbrook

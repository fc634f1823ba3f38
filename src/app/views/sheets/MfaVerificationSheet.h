#pragma once

#include "app/views/sheets/ModalSheet.h"

namespace velbrook {

class AppModel;
class ErrorBanner;
class MfaCodeField;
class ProminentButton;

// Asks for the six-digit code of a challenge that no sign-in or unlock sheet is there to
// answer, such as a Google unlock started from a link. Its presenter shows it while the
// model waits for a code and closes it by code once it no longer does. Closing it any
// other way (Cancel, Escape, the window's close button) gives up the challenge.
class MfaVerificationSheet final : public ModalSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MfaVerificationSheet)

public:
    static constexpr int sheetWidth = 440;

    // `model` must outlive the sheet.
    explicit MfaVerificationSheet(AppModel &model, QWidget *parent = nullptr);

    void verify();

private:
    void refresh();

    AppModel &m_model;
    MfaCodeField *m_code;
    ErrorBanner *m_banner;
    ProminentButton *m_verify;
};

} // namespace velbrook

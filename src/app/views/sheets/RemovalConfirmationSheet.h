#pragma once

#include "app/views/sheets/ModalSheet.h"

#include <QString>

#include <functional>

class QPushButton;

namespace velbrook {

// Asks before something is removed: a warning sign, a title and a message, and Cancel
// beside a red button that confirms. Neither button is the default, so that Return never
// removes anything by accident. The confirming button runs `confirmed`, then closes the
// sheet.
class RemovalConfirmationSheet : public ModalSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemovalConfirmationSheet)

public:
    static constexpr int sheetWidth = 420;

    struct Texts {
        QString title;
        QString message;
        // Shown as given: escape an outside name in it with PlainText::escapedForAction.
        QString confirm;
        QString cancel;
    };

    RemovalConfirmationSheet(const Texts &texts, std::function<void()> confirmed, QWidget *parent = nullptr);

    QPushButton *removeButton() const { return m_remove; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    std::function<void()> m_confirmed;
    QPushButton *m_remove;
    QPushButton *m_cancel;
};

} // namespace velbrook

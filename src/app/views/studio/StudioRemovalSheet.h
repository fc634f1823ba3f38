#pragma once

#include "app/views/sheets/ModalSheet.h"

#include <functional>

class QPushButton;

namespace velbrook {

// Asks before this computer stops being a shared Studio computer. "Remove Studio
// Enrollment" hands over to the owner's unlock and closes the sheet; nothing is removed
// here.
class StudioRemovalSheet final : public ModalSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudioRemovalSheet)

public:
    static constexpr int sheetWidth = 420;

    explicit StudioRemovalSheet(std::function<void()> confirmed, QWidget *parent = nullptr);

    QPushButton *removeButton() const { return m_remove; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    std::function<void()> m_confirmed;
    QPushButton *m_remove;
    QPushButton *m_cancel;
};

} // namespace velbrook

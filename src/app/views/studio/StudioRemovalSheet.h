#pragma once

#include "app/views/sheets/RemovalConfirmationSheet.h"

namespace velbrook {

// Asks before this computer stops being a shared Studio computer. "Remove Studio
// Enrollment" hands over to the owner's unlock and closes the sheet; nothing is removed
// here.
class StudioRemovalSheet final : public RemovalConfirmationSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudioRemovalSheet)

public:
    explicit StudioRemovalSheet(std::function<void()> confirmed, QWidget *parent = nullptr);
};

} // namespace velbrook

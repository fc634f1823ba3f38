#pragma once

#include "app/views/sheets/RemovalConfirmationSheet.h"

namespace velbrook {

// Asks before a delivered file is deleted from its session, as the app asks before any
// removal. "Delete File" starts the deletion and closes the sheet; the screen shows how
// it goes.
class FileDeletionSheet final : public RemovalConfirmationSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileDeletionSheet)

public:
    FileDeletionSheet(const QString &fileName, std::function<void()> confirmed, QWidget *parent = nullptr);

    static QString title() { return QStringLiteral("Delete this file?"); }
    static QString message(const QString &fileName);
};

} // namespace velbrook

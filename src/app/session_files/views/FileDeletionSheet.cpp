/*
 * Builds the sheet's four texts (title, a message naming the file, "Delete File" and the shared
 * cancel label) and passes the confirmation callback on to the removal sheet unchanged.
 */
#include "app/session_files/views/FileDeletionSheet.h"

#include "app/views/ViewStrings.h"

namespace velbrook {

FileDeletionSheet::FileDeletionSheet(const QString &fileName, std::function<void()> confirmed, QWidget *parent)
    : RemovalConfirmationSheet({title(), message(fileName), QStringLiteral("Delete File"), ViewStrings::cancel()},
                               std::move(confirmed), parent)
{
    setObjectName(QStringLiteral("deletionSheet"));
}

QString FileDeletionSheet::message(const QString &fileName)
{
    // The file name opens the sentence in curly quotes; an empty name leaves the quotes empty.
    return QStringLiteral("“") + fileName +
           QStringLiteral("” will be permanently removed from this session and will no longer be available "
                          "to the artist. This can’t be undone. The original file on your Mac will stay "
                          "unchanged.");
}

} // namespace velbrook

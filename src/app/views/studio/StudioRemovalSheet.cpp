/*
 * Fills the shared removal confirmation sheet with the Studio enrolment's title, message, confirm
 * and cancel texts, and passes `confirmed` on to it unchanged.
 */
#include "app/views/studio/StudioRemovalSheet.h"

#include "app/views/ViewStrings.h"

namespace velbrook {

StudioRemovalSheet::StudioRemovalSheet(std::function<void()> confirmed, QWidget *parent)
    : RemovalConfirmationSheet({ViewStrings::confirmRemovalTitle(), ViewStrings::confirmRemovalMessage(),
                                ViewStrings::removeStudioEnrollment(), ViewStrings::cancel()},
                               std::move(confirmed), parent)
{
    setObjectName(QStringLiteral("studioRemovalSheet"));
}

} // namespace velbrook

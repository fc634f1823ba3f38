#include "app/views/sheets/AuthenticationSheetEffects.h"

#include "app/model/AppModel.h"

namespace velbrook {

void authenticationSheetDidAppear(AppModel &model)
{
    model.setErrorMessage(std::nullopt);
    model.setAuthenticationSheetOpen(true);
}

void authenticationSheetDidDisappear(AppModel &model)
{
    model.setAuthenticationSheetOpen(false);
    model.setRequiresMfa(false);
    // Finishes at once: the challenge is the client's to drop, nothing is awaited.
    model.cancelPendingMfa();
    model.cancelWebSignIn();
}

} // namespace velbrook

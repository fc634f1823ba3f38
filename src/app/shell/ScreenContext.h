#pragma once

#include "foundation/api/EligibleSession.h"
#include "foundation/state/EngineerIdentity.h"
#include "foundation/state/StoredAccount.h"
#include "foundation/state/UploadJob.h"

#include <functional>

namespace velbrook {

class AppModel;
class AvatarPictureLoader;
class SheetPresenter;
class UrlOpener;

// What the root view hands every screen of its detail column: the window's model and
// services, and the actions through which a screen asks the root view for something.
// Everything outlives the screens.
struct ScreenContext {
    AppModel &model;
    UrlOpener &browser;
    AvatarPictureLoader &pictures;
    // The window's one presenter: a screen that shows a sheet of its own goes through it.
    SheetPresenter &sheets;

    // The Engineer sign-in sheet.
    std::function<void()> addEngineer;
    // The unlock sheet for this account.
    std::function<void(const StoredAccount &)> unlockEngineer;
    // The session's files, when the selected account may see them; else nothing.
    std::function<void(const EligibleSession &)> openSession;
    std::function<void(const UploadJob &)> openDelivery;
    // The Studio-owner sign-in sheet.
    std::function<void()> addStudioOwner;
    // The sign-in sheet of this Engineer of the enrolled Studio's roster.
    std::function<void(const EngineerIdentity &)> addRosterEngineer;
};

} // namespace velbrook

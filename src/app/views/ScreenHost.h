#pragma once

#include "app/model/SignInIntent.h"
#include "foundation/api/EligibleSession.h"
#include "foundation/state/StoredAccount.h"
#include "foundation/state/UploadJob.h"

#include <functional>

namespace velbrook {

// What the screens of the main window ask of the window around them: the sheets, which
// it presents one at a time, and the session screen, which it opens only for the
// selected, unlocked Engineer. The screens decide nothing about either.
class ScreenHost {
public:
    virtual ~ScreenHost() = default;

    // Presents the sign-in sheet for `intent`.
    virtual void requestSignIn(const SignInIntent &intent) = 0;

    // Presents the unlock sheet for `account`. `onUnlocked` runs once the unlock has
    // succeeded, then `onDismiss` once the sheet has gone, however it went (closed by the
    // user, replaced by another sheet). Either may be empty.
    virtual void requestUnlock(const StoredAccount &account, std::function<void()> onUnlocked,
                               std::function<void()> onDismiss) = 0;

    virtual void openSession(const EligibleSession &session) = 0;
    virtual void openDelivery(const UploadJob &job) = 0;
};

} // namespace velbrook

#pragma once

#include "app/views/ScreenHost.h"

#include <QList>

namespace velbrook::test {

// Stands in for the window around a screen: records what the screen asks for. An unlock
// request keeps its two callbacks, so a test plays the sheet: unlocked, closed, or an
// unlock that succeeds only after the sheet was closed.
class RecordingScreenHost final : public ScreenHost {
public:
    struct UnlockRequest {
        StoredAccount account;
        std::function<void()> onUnlocked;
        std::function<void()> onDismiss;
    };

    void requestSignIn(const SignInIntent &intent) override { signIns.append(intent); }
    void requestUnlock(const StoredAccount &account, std::function<void()> onUnlocked,
                       std::function<void()> onDismiss) override
    {
        unlocks.append({account, std::move(onUnlocked), std::move(onDismiss)});
    }
    void openSession(const EligibleSession &session) override { sessions.append(session); }
    void openDelivery(const UploadJob &job) override { deliveries.append(job); }

    QList<SignInIntent> signIns;
    QList<UnlockRequest> unlocks;
    QList<EligibleSession> sessions;
    QList<UploadJob> deliveries;
};

} // namespace velbrook::test

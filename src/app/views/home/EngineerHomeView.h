#pragma once

#include "foundation/api/EligibleSession.h"
#include "foundation/state/StoredAccount.h"
#include "foundation/state/UploadJob.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace velbrook {

class AppModel;
class AvatarPictureLoader;
class HomeHeader;
class HomeSessionsSection;
class PromptCard;
class RecentDeliveriesSection;

// The Engineer home: how delivery from Finder works and whether it can be used now, then
// exactly one of a card that asks to connect an Engineer, a card that asks to unlock the
// selected one, or its sessions; below, for an unlocked account, its newest deliveries.
// Adding, unlocking and opening are the window's: the screen only asks.
class EngineerHomeView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EngineerHomeView)

public:
    static constexpr int maximumContentWidth = 980;

    // What the window does for the screen.
    struct Actions {
        // The sign-in sheet of a new Engineer account.
        std::function<void()> addEngineer;
        // The unlock sheet of this account.
        std::function<void(const StoredAccount &)> unlockEngineer;
        // The session's files, when the window lets the selected account see them.
        std::function<void(const EligibleSession &)> openSession;
        std::function<void(const UploadJob &)> openDelivery;
    };

    // `model` must outlive the view; without `pictures` artists show as initials.
    EngineerHomeView(AppModel &model, AvatarPictureLoader *pictures, Actions actions,
                     QWidget *parent = nullptr);

    HomeHeader *header() const { return m_header; }
    PromptCard *setupCard() const { return m_setup; }
    PromptCard *lockedCard() const { return m_locked; }
    HomeSessionsSection *sessionsSection() const { return m_sessions; }
    RecentDeliveriesSection *recentDeliveries() const { return m_recent; }

private:
    void refresh();
    void unlock();
    void refreshSessions();

    AppModel &m_model;
    Actions m_actions;
    // The account the locked card was last shown for: its button unlocks this one.
    std::optional<StoredAccount> m_shownLockedAccount;

    HomeHeader *m_header;
    PromptCard *m_setup;
    PromptCard *m_locked;
    HomeSessionsSection *m_sessions;
    RecentDeliveriesSection *m_recent;
};

} // namespace velbrook

#pragma once

#include "foundation/state/StoredAccount.h"

#include <QWidget>

#include <optional>

namespace velbrook {

class AppModel;
class AvatarPictureLoader;
class HomeHeader;
class HomeSessionsSection;
class PromptCard;
class RecentDeliveriesSection;
class ScreenHost;

// The Engineer home: how delivery from Finder works and whether it can be used now, then
// exactly one of a card that asks to connect an Engineer, a card that asks to unlock the
// selected one, or its sessions; below, for an unlocked account, its newest deliveries.
// Adding, unlocking and opening are the window's: the screen only asks its host.
class EngineerHomeView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EngineerHomeView)

public:
    static constexpr int maximumContentWidth = 980;

    // `model` and `host` must outlive the view; without `pictures` artists show as initials.
    EngineerHomeView(AppModel &model, ScreenHost &host, AvatarPictureLoader *pictures,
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
    ScreenHost &m_host;
    // The account the locked card was last shown for: its button unlocks this one.
    std::optional<StoredAccount> m_shownLockedAccount;

    HomeHeader *m_header;
    PromptCard *m_setup;
    PromptCard *m_locked;
    HomeSessionsSection *m_sessions;
    RecentDeliveriesSection *m_recent;
};

} // namespace velbrook

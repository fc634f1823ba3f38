#pragma once

#include "foundation/api/EligibleSession.h"
#include "share_window/CardButton.h"

namespace velbrook {

class AccountAvatar;
class AvatarPictureLoader;
class ElidedLabel;
class StatusPill;
class SymbolLabel;

// One session the Engineer may deliver to: the artist, the session's status, service
// and Studio, when it is, and a lock when the files will wait for the final payment.
class ShareSessionRow final : public CardButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareSessionRow)

public:
    explicit ShareSessionRow(AvatarPictureLoader *pictures, QWidget *parent = nullptr);

    void setSession(const EligibleSession &session);
    const EligibleSession &session() const { return m_session; }

private:
    EligibleSession m_session;
    AccountAvatar *m_avatar;
    ElidedLabel *m_artist;
    StatusPill *m_status;
    ElidedLabel *m_place;
    ElidedLabel *m_schedule;
    SymbolLabel *m_held;
};

} // namespace velbrook

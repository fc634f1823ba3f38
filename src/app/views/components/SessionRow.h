#pragma once

#include "foundation/api/EligibleSession.h"
#include "ui_kit/Palette.h"

#include <QWidget>

class QLabel;

namespace velbrook {

class AccountAvatar;
class AvatarPictureLoader;
class StatusPill;
class SymbolLabel;

// The card of one session an Engineer may deliver to: the artist with the session's
// status, the service and Studio, the schedule, a lock while new files stay private
// until payment, what the artist attached, and a chevron that says it opens.
class SessionRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionRow)

public:
    // Without `pictures` the artist shows as initials.
    SessionRow(AvatarPictureLoader *pictures, const EligibleSession &session, QWidget *parent = nullptr);

    const EligibleSession &session() const { return m_session; }
    // Changes only what differs, so a card under the pointer stays as it is.
    void setSession(const EligibleSession &session);

    // The status word ("LIVE") and its colour.
    static QString statusWord(EligibleSession::Status status);
    static PaletteColor statusColor(EligibleSession::Status status);

private:
    void present();

    EligibleSession m_session;
    AccountAvatar *m_avatar;
    QLabel *m_artist;
    StatusPill *m_status;
    QLabel *m_serviceLine;
    QLabel *m_schedule;
    SymbolLabel *m_hold;
    QLabel *m_attachments;
};

} // namespace velbrook

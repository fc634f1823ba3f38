/*
 * Builds one clickable session card and fills it from a session. The constructor lays out an
 * avatar, a title line holding the artist name and a status pill, two caption lines, a lock symbol
 * and a trailing chevron. setSession keeps its own copy of the EligibleSession, so session() can
 * report which session the row stands for. It then writes every field into those widgets. Because
 * each widget is overwritten on every call, the same row can be given another session and shows
 * nothing left over from the last one.
 */
#include "share_window/ShareSessionRow.h"

#include "ui_kit/AccountAvatar.h"
#include "ui_kit/ElidedLabel.h"
#include "ui_kit/StatusPill.h"
#include "ui_kit/SymbolLabel.h"
#include "ui_kit/Typography.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velbrook {

namespace {

// Each status gets its own pill colour. The return after the switch covers any value outside the
// three cases and falls back to the same colour as completed.
PaletteColor statusColor(EligibleSession::Status status)
{
    switch (status) {
    case EligibleSession::Status::live:
        return PaletteColor::success;
    case EligibleSession::Status::upcoming:
        return PaletteColor::accent;
    case EligibleSession::Status::completed:
        return PaletteColor::secondaryText;
    }
    return PaletteColor::secondaryText;
}

// Makes one text line in the given style and colour. The name defaults to empty, so only the
// artist line below is given one.
ElidedLabel *line(TextStyle style, PaletteColor color, const QString &name = {})
{
    auto *label = new ElidedLabel;
    label->setFont(Typography::font(style));
    label->setColor(color);
    label->setObjectName(name);
    return label;
}

} // namespace

ShareSessionRow::ShareSessionRow(AvatarPictureLoader *pictures, QWidget *parent)
    : CardButton(8, parent), m_avatar(new AccountAvatar(pictures, 42)),
      m_artist(line(TextStyle::headline, PaletteColor::primaryText, QStringLiteral("artistName"))),
      m_status(new StatusPill(QString(), PaletteColor::accent)),
      m_place(line(TextStyle::caption, PaletteColor::secondaryText)),
      m_schedule(line(TextStyle::caption2, PaletteColor::tertiaryText)),
      m_held(new SymbolLabel(QStringLiteral("lock.shield"), PaletteColor::warning, 16))
{
    contentLayout()->setSpacing(12);
    contentLayout()->addWidget(m_avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *title = new QHBoxLayout;
    title->setSpacing(7);
    title->addWidget(m_artist);
    m_status->setObjectName(QStringLiteral("statusPill"));
    title->addWidget(m_status);
    // The stretch keeps the name and pill together at the left of the title line instead of
    // spreading them across it.
    title->addStretch(1);
    texts->addLayout(title);
    texts->addWidget(m_place);
    texts->addWidget(m_schedule);
    // The texts take stretch factor 1, and the other items default to 0. Spare width therefore
    // goes to the texts, and the lock and chevron stay at their size on the right.
    contentLayout()->addLayout(texts, 1);
    m_held->setObjectName(QStringLiteral("heldForPayment"));
    contentLayout()->addWidget(m_held);
    contentLayout()->addWidget(
        new SymbolLabel(QStringLiteral("chevron.right"), PaletteColor::tertiaryText, 12));
}

void ShareSessionRow::setSession(const EligibleSession &session)
{
    m_session = session;
    m_avatar->setPerson(session.artistName, session.artistAvatarUrl);
    m_artist->setText(session.artistName);
    // The pill's title is the status's raw value in upper case.
    m_status->setTitle(rawValue(session.status).toUpper());
    m_status->setColor(statusColor(session.status));
    m_place->setText(session.service + QStringLiteral(" · ") + session.studioName);
    m_schedule->setText(session.scheduleSummary());
    // Set on every call, not only to show, so a reused row hides a lock left from a session that
    // was held.
    m_held->setVisible(session.heldForPayment);
    // This reads the pill title and labels back after they are set above, so it must stay last;
    // run earlier, it would name the previous session's texts.
    setAccessibleName(
        QStringList{session.artistName, m_status->title(), m_place->text(), m_schedule->text()}.join(
            QStringLiteral(", ")));
}

} // namespace velbrook

/*
 * Builds one session card from an EligibleSession and keeps it in step with later copies of it.
 * The constructor creates each label, the status pill, the hold lock and the attachment count
 * once, lays them into a SurfaceCard, and ends by calling present(). setSession calls present()
 * again only when the new session compares unequal to the stored one. present() writes each part
 * from m_session, replacing a label's text only where it differs, then builds the row's accessible
 * name from the texts it has just set.
 */
#include "app/views/components/SessionRow.h"

#include "app/views/ViewStrings.h"
#include "ui_kit/AccountAvatar.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/StatusPill.h"
#include "ui_kit/SurfaceCard.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velbrook {

namespace {
// Replaces a label's text only when it differs, so present() can run on every update and leave
// unchanged labels as they are.
void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text) {
        label->setText(text);
    }
}
} // namespace

SessionRow::SessionRow(AvatarPictureLoader *pictures, const EligibleSession &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_avatar(new AccountAvatar(pictures, 44)),
      m_artist(PlainText::label(QString(), TextStyle::headline, PaletteColor::primaryText)),
      m_status(new StatusPill(QString(), PaletteColor::secondaryText)),
      m_serviceLine(PlainText::label(QString(), TextStyle::callout, PaletteColor::secondaryText)),
      m_schedule(PlainText::label(QString(), TextStyle::caption, PaletteColor::tertiaryText)),
      m_hold(new SymbolLabel(QStringLiteral("lock.shield"), PaletteColor::warning, 16)),
      m_attachments(PlainText::label(QString(), TextStyle::callout, PaletteColor::secondaryText))
{
    // Object names give each part a stable name that findChild and style sheets can select.
    setObjectName(QStringLiteral("sessionRow"));
    m_artist->setObjectName(QStringLiteral("sessionArtist"));
    m_status->setObjectName(QStringLiteral("sessionStatus"));
    m_serviceLine->setObjectName(QStringLiteral("sessionService"));
    m_schedule->setObjectName(QStringLiteral("sessionSchedule"));
    m_hold->setObjectName(QStringLiteral("sessionHold"));
    // The lock shows no text, so its tooltip and accessible name carry its meaning; present() adds
    // the same words to the row's spoken name while the hold shows.
    m_hold->setToolTip(ViewStrings::paymentHoldTooltip());
    m_hold->setAccessibleName(ViewStrings::paymentHoldTooltip());
    m_attachments->setObjectName(QStringLiteral("sessionAttachments"));
    // One line: the texts on the left wrap first, where a name may run long.
    m_attachments->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Monospaced digits keep the count's width steady as its digits change, so the right edge does
    // not shift.
    m_attachments->setFont(Typography::withMonospacedDigits(m_attachments->font()));
    for (QLabel *label : {m_artist, m_serviceLine, m_schedule}) {
        label->setWordWrap(true);
    }

    // The chevron never changes after construction, so no member keeps it.
    auto *chevron = new SymbolLabel(QStringLiteral("chevron.right"), PaletteColor::tertiaryText, 12);
    chevron->setObjectName(QStringLiteral("sessionChevron"));

    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    titleLine->addWidget(m_artist);
    titleLine->addWidget(m_status, 0, Qt::AlignVCenter);
    // The stretch keeps the pill right after the name instead of letting it drift to the far edge.
    titleLine->addStretch();

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addLayout(titleLine);
    texts->addWidget(m_serviceLine);
    texts->addWidget(m_schedule);

    auto *card = new SurfaceCard(14);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    // Stretch factor 1 gives the text column all the spare width, so the hold, the count and the
    // chevron keep their natural size at the right edge.
    row->addLayout(texts, 1);
    row->addWidget(m_hold, 0, Qt::AlignVCenter);
    row->addWidget(m_attachments, 0, Qt::AlignVCenter);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    card->contentLayout()->addLayout(row);

    // Zero margins make the card fill this widget, so the card's own padding is the only inset.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    // The labels were created empty; this first present() fills them from the session.
    present();
}

void SessionRow::setSession(const EligibleSession &session)
{
    // Relies on EligibleSession's equality: an equal copy leaves every widget untouched.
    if (session != m_session) {
        m_session = session;
        present();
    }
}

QString SessionRow::statusWord(EligibleSession::Status status)
{
    // The word is the status's raw value in capitals, so it changes whenever that raw value does.
    return rawValue(status).toUpper();
}

PaletteColor SessionRow::statusColor(EligibleSession::Status status)
{
    switch (status) {
    case EligibleSession::Status::live:
        return PaletteColor::success;
    case EligibleSession::Status::upcoming:
        return PaletteColor::accent;
    case EligibleSession::Status::completed:
        return PaletteColor::secondaryText;
    }
    // Reached only for a value outside the three listed cases, such as one cast from an integer;
    // it falls back to the completed colour.
    return PaletteColor::secondaryText;
}

void SessionRow::present()
{
    // The avatar is given the name and picture URL on every present, without the changed-text
    // check the labels get.
    m_avatar->setPerson(m_session.artistName, m_session.artistAvatarUrl);
    setTextIfChanged(m_artist, m_session.artistName);
    m_status->setTitle(statusWord(m_session.status));
    m_status->setColor(statusColor(m_session.status));
    setTextIfChanged(m_serviceLine, m_session.service + ViewStrings::separator() + m_session.studioName);
    setTextIfChanged(m_schedule, m_session.scheduleSummary());
    m_hold->setVisible(m_session.heldForPayment);
    // With no summary the label is emptied and hidden, and it is also left out of the spoken name
    // below.
    const std::optional<QString> attachments = m_session.attachmentSummary();
    setTextIfChanged(m_attachments, attachments.value_or(QString()));
    m_attachments->setVisible(attachments.has_value());

    // The spoken name reads the pill's title and the labels' texts set above, so this step has to
    // come last in present().
    QStringList spoken = {m_session.artistName, m_status->title(), m_serviceLine->text(), m_schedule->text()};
    if (m_session.heldForPayment) {
        spoken.append(ViewStrings::paymentHoldTooltip());
    }
    if (attachments) {
        spoken.append(*attachments);
    }
    setAccessibleName(spoken.join(QStringLiteral(", ")));
}

} // namespace velbrook

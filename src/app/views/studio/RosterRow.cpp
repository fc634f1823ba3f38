/*
 * Draws one roster entry inside a SurfaceCard: avatar, name and role, then either a ready mark or
 * an add button. The constructor builds the widgets empty, and present() fills them from an
 * EngineerIdentity. Whether an e-mail is given decides between the ready mark and the button, and
 * the button's click re-emits the Engineer that was last presented.
 */
#include "app/views/studio/RosterRow.h"

#include "app/views/ViewStrings.h"
#include "ui_kit/AccountAvatar.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SurfaceCard.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velbrook {

namespace {
// Skips setText when the text is the same, so repeated present calls with unchanged data leave the
// label untouched.
void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text) {
        label->setText(text);
    }
}
} // namespace

RosterRow::RosterRow(AvatarPictureLoader *pictures, QWidget *parent)
    : QWidget(parent), m_avatar(new AccountAvatar(pictures, 40)),
      m_name(PlainText::label(QString(), TextStyle::headline, PaletteColor::primaryText)),
      m_role(PlainText::label(QString(), TextStyle::caption, PaletteColor::secondaryText)),
      m_ready(new QWidget), m_add(new QPushButton(ViewStrings::addAccount()))
{
    setObjectName(QStringLiteral("rosterRow"));
    m_name->setObjectName(QStringLiteral("rosterName"));
    m_name->setWordWrap(true);
    m_role->setObjectName(QStringLiteral("rosterRole"));
    m_role->setWordWrap(true);
    m_add->setObjectName(QStringLiteral("rosterAddAccount"));
    m_add->setAutoDefault(false);

    m_ready->setObjectName(QStringLiteral("rosterReady"));
    QLabel *readyText = PlainText::label(ViewStrings::ready(), TextStyle::callout, PaletteColor::success);
    readyText->setFont(Typography::font(TextStyle::callout, QFont::Medium));
    auto *readyLine = new QHBoxLayout(m_ready);
    readyLine->setContentsMargins(0, 0, 0, 0);
    readyLine->setSpacing(5);
    readyLine->addWidget(new SymbolLabel(QStringLiteral("checkmark.circle.fill"), PaletteColor::success, 14));
    readyLine->addWidget(readyText);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(m_name);
    texts->addWidget(m_role);

    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(m_avatar, 0, Qt::AlignVCenter);
    line->addLayout(texts, 1);
    line->addWidget(m_ready, 0, Qt::AlignVCenter);
    line->addWidget(m_add, 0, Qt::AlignVCenter);

    auto *card = new SurfaceCard(14);
    card->contentLayout()->addLayout(line);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);

    connect(m_add, &QPushButton::clicked, this, [this] {
        // Copied before emitting, because the signal passes a reference: a slot that calls present
        // on this row again would otherwise see the argument change under it.
        const EngineerIdentity engineer = m_engineer;
        emit addRequested(engineer);
    });
}

void RosterRow::present(const EngineerIdentity &engineer, const std::optional<QString> &readyEmail)
{
    m_engineer = engineer;
    m_avatar->setPerson(engineer.name, engineer.photoUrl);
    setTextIfChanged(m_name, engineer.name);
    setTextIfChanged(m_role, engineer.role);
    // The ready mark and the add button never show together. Whether an e-mail is present decides
    // which one shows, not what the e-mail text is.
    m_ready->setVisible(readyEmail.has_value());
    // The tooltip carries the matching account's e-mail. Without one it is cleared, so a row
    // reused for another Engineer keeps no stale address.
    PlainText::setToolTip(*m_ready, readyEmail.value_or(QString()));
    m_add->setVisible(!readyEmail);
    // The accessible name follows the Engineer's name on every present.
    setAccessibleName(engineer.name);
}

} // namespace velbrook

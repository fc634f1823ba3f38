/*
 * Shows the heading, then either a card of rows or a card that explains why there are none.
 * present maps the service's answer onto those cards. A missing list and an empty list both show
 * the notice card, each with its own text. The items go to m_rows with a key (the item id), a
 * factory for new rows and an updater that hands a newer copy to an existing row through setItem.
 * After that, each row is told which download is running and whether it needs a divider.
 */
#include "app/session_files/views/SessionPrepSection.h"

#include "ui_kit/HeadingLabel.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SurfaceCard.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velbrook {

// m_rows is built on the list card's layout. This works because m_list is declared, and so
// constructed, before m_rows.
SessionPrepSection::SessionPrepSection(SessionAudioPreview &preview, Actions actions, QWidget *parent)
    : QWidget(parent), m_preview(preview), m_actions(std::move(actions)), m_unavailable(new SurfaceCard(16)),
      m_unavailableText(PlainText::label(QString(), TextStyle::callout, PaletteColor::secondaryText)),
      m_list(new SurfaceCard(4)), m_rows(m_list->contentLayout())
{
    setObjectName(QStringLiteral("sessionPrep"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *title = new HeadingLabel(QStringLiteral("Session prep"), TextStyle::headline, PaletteColor::primaryText);
    title->setObjectName(QStringLiteral("heading"));
    layout->addWidget(title);

    m_unavailable->setObjectName(QStringLiteral("prepEmptyCard"));
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(new SymbolLabel(QStringLiteral("music.note.list"), PaletteColor::secondaryText,
                                    Typography::pixelSize(TextStyle::callout) + 2),
                    0, Qt::AlignTop);
    m_unavailableText->setObjectName(QStringLiteral("prepEmpty"));
    m_unavailableText->setWordWrap(true);
    line->addWidget(m_unavailableText, 1);
    m_unavailable->contentLayout()->addLayout(line);
    layout->addWidget(m_unavailable);

    m_list->setObjectName(QStringLiteral("prepList"));
    // There is no spacing between rows; their own dividers separate them.
    m_list->contentLayout()->setSpacing(0);
    layout->addWidget(m_list);
}

void SessionPrepSection::present(const std::optional<QList<SessionPrepItem>> &prep,
                                 const std::optional<qint64> &downloadingPrepID)
{
    // A missing list counts as empty for the cards and rows. Only the notice text tells the two
    // cases apart.
    const QList<SessionPrepItem> items = prep.value_or(QList<SessionPrepItem>{});
    m_list->setVisible(!items.isEmpty());
    m_unavailable->setVisible(items.isEmpty());
    // An empty list that did arrive gives the "not shared yet" text; no list at all gives the
    // "unavailable" text.
    m_unavailableText->setText(prep
                                   ? QStringLiteral("The artist hasn’t shared any prep for this session yet.")
                                   : QStringLiteral("Session prep is currently unavailable."));

    m_rows.show(
        items, [](const SessionPrepItem &item) { return item.id; },
        [this](const SessionPrepItem &item) { return new SessionPrepRow(item, m_preview, m_actions); },
        [](SessionPrepRow *row, const SessionPrepItem &item) { row->setItem(item); });
    // Every row gets the same id, and each row works out for itself whether the download is its
    // own.
    for (SessionPrepRow *row : m_rows.rows()) {
        row->setDownloadingPrepID(downloadingPrepID);
        // Each row except the one whose id matches the last item gets a divider, so no line sits
        // at the card's bottom edge.
        row->setDividerBelow(row->item().id != items.last().id);
    }
}

} // namespace velbrook

/*
 * Builds a card that says a list is empty: a symbol, a title and a wrapping detail, centred
 * between two stretches in a card at least 150 high. The constructor creates the labels empty and
 * fills them through setContent. Owners call the same method later to change what the card says,
 * and title() and detail() read the text back.
 */
#include "share_window/ShareEmptyStateCard.h"

#include "ui_kit/PlainText.h"
#include "ui_kit/SurfaceCard.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velbrook {

ShareEmptyStateCard::ShareEmptyStateCard(const QString &icon, const QString &title, const QString &detail,
                                         QWidget *parent)
    : QWidget(parent), m_icon(new SymbolLabel(icon, PaletteColor::tertiaryText, 24)),
      m_title(PlainText::label(QString(), TextStyle::headline, PaletteColor::primaryText)),
      m_detail(PlainText::label(QString(), TextStyle::callout, PaletteColor::secondaryText))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new SurfaceCard(16);
    // The card stays at least 150 high however short the text, so it does not collapse to a thin
    // strip.
    card->setMinimumHeight(150);
    QVBoxLayout *stack = card->contentLayout();
    stack->setSpacing(8);
    // This stretch and the one at the end share the spare height equally, centring the content
    // vertically.
    stack->addStretch(1);
    stack->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    stack->addWidget(m_title);
    m_detail->setAlignment(Qt::AlignHCenter);
    m_detail->setWordWrap(true);
    m_detail->setMaximumWidth(420);
    // Centred by stretches: an aligned label would be laid out at its one-line width.
    auto *detailRow = new QHBoxLayout;
    detailRow->addStretch(1);
    // Factor 100 against 1 on each side gives the label almost all the width up to its 420
    // maximum; the two stretches then split what is left, centring it.
    detailRow->addWidget(m_detail, 100);
    detailRow->addStretch(1);
    stack->addLayout(detailRow);
    stack->addStretch(1);
    outer->addWidget(card);
    // The icon passed to SymbolLabel is set again here along with the text, so construction and
    // later updates take one path.
    setContent(icon, title, detail);
}

void ShareEmptyStateCard::setContent(const QString &icon, const QString &title, const QString &detail)
{
    m_icon->setName(icon);
    m_title->setText(title);
    m_detail->setText(detail);
}

QString ShareEmptyStateCard::title() const
{
    return m_title->text();
}

QString ShareEmptyStateCard::detail() const
{
    return m_detail->text();
}

} // namespace velbrook

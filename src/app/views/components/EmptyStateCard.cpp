#include "app/views/components/EmptyStateCard.h"

#include "ui_kit/PlainText.h"
#include "ui_kit/SurfaceCard.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velbrook {

EmptyStateCard::EmptyStateCard(const QString &icon, const QString &title, const QString &detail,
                               QWidget *parent)
    : QWidget(parent), m_icon(new SymbolLabel(icon, PaletteColor::tertiaryText, 28)),
      m_title(PlainText::label(title, TextStyle::headline, PaletteColor::primaryText)),
      m_detail(PlainText::label(detail, TextStyle::callout, PaletteColor::secondaryText))
{
    setObjectName(QStringLiteral("emptyStateCard"));
    // As tall as it needs (at least its minimum), not as tall as the screen allows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    m_detail->setObjectName(QStringLiteral("emptyStateDetail"));
    m_detail->setAlignment(Qt::AlignHCenter);
    m_detail->setWordWrap(true);
    m_detail->setMaximumWidth(maximumDetailWidth);

    auto *card = new SurfaceCard(16);
    card->setMinimumHeight(minimumCardHeight);
    QVBoxLayout *content = card->contentLayout();
    content->setSpacing(8);
    content->addStretch();
    content->addWidget(m_icon, 0, Qt::AlignHCenter);
    content->addWidget(m_title);
    // The detail takes up to its maximum width and the two stretches share the rest, which
    // keeps the block centred; aligning it in the layout instead would size it to a guess.
    auto *detailRow = new QHBoxLayout;
    detailRow->addStretch(0);
    detailRow->addWidget(m_detail, 1);
    detailRow->addStretch(0);
    content->addLayout(detailRow);
    content->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    setAccessibleName(title);
    setAccessibleDescription(detail);
}

QString EmptyStateCard::icon() const
{
    return m_icon->name();
}

QString EmptyStateCard::title() const
{
    return m_title->text();
}

QString EmptyStateCard::detail() const
{
    return m_detail->text();
}

} // namespace velbrook

/*
 * Shows a fixed-size rounded tile with a share symbol above a status word, and one flag picks the
 * ready look or the sign-in look. The constructor stacks the symbol over the text between two
 * stretches, then present() fills both from the flag. setReady calls present() again only when the
 * flag changes. paintEvent draws just the rounded background behind the child widgets.
 */
#include "app/views/components/FinderReadyBadge.h"

#include "app/views/ViewStrings.h"
#include "ui_kit/Palette.h"
#include "ui_kit/PaletteTint.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolLabel.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velbrook {

FinderReadyBadge::FinderReadyBadge(bool isReady, QWidget *parent)
    : QWidget(parent), m_isReady(isReady),
      m_symbol(new SymbolLabel(QString(), PaletteColor::secondaryText, 32)),
      m_text(PlainText::label(QString()))
{
    setObjectName(QStringLiteral("finderReadyBadge"));
    setFixedSize(fixedSize);
    m_symbol->setObjectName(QStringLiteral("finderReadySymbol"));
    m_text->setObjectName(QStringLiteral("finderReadyText"));
    // Bold caption2 with an absolute extra spacing of 0.8 pixels between letters.
    QFont font = Typography::font(TextStyle::caption2, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_text->setFont(font);
    m_text->setAlignment(Qt::AlignHCenter);
    // A longer word in a wider font takes a second line rather than losing its ends.
    m_text->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(8);
    // The stretches above and below centre the symbol and text vertically within the fixed height.
    layout->addStretch();
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addWidget(m_text);
    layout->addStretch();
    present();
}

void FinderReadyBadge::setReady(bool ready)
{
    if (ready != m_isReady) {
        m_isReady = ready;
        present();
    }
}

QString FinderReadyBadge::symbolName() const
{
    return m_symbol->name();
}

QString FinderReadyBadge::text() const
{
    return m_text->text();
}

void FinderReadyBadge::present()
{
    // Colour, symbol, text, tint and accessible name are all derived from m_isReady here, so they
    // cannot disagree with one another.
    const PaletteColor color = m_isReady ? PaletteColor::success : PaletteColor::secondaryText;
    m_symbol->setName(m_isReady ? QStringLiteral("square.and.arrow.up.fill")
                                : QStringLiteral("square.and.arrow.up"));
    m_symbol->setColor(color);
    m_text->setText(m_isReady ? ViewStrings::finderReady() : ViewStrings::signInRequired());
    PaletteTint::apply(m_text, color);
    // The accessible name follows the visible word, so a screen reader hears the same status.
    setAccessibleName(m_text->text());
}

void FinderReadyBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Corner radius 12 over the whole widget rectangle; the symbol and text paint on top of it.
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, Palette::color(PaletteColor::badgeBackground, palette()));
}

} // namespace velbrook

/*
 * Paints the card's rounded surface fill and stroke behind whatever the caller places in
 * contentLayout(), whose margins are the padding given at construction.
 */
#include "ui_kit/SurfaceCard.h"

#include "ui_kit/Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velbrook {

SurfaceCard::SurfaceCard(int padding, QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(padding, padding, padding, padding);
}

void SurfaceCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1 px stroke falls on whole pixels.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outline, cornerRadius, cornerRadius);
    // Both colours are read from the palette on each paint. The fill goes first so the stroke lies
    // on top of it.
    painter.fillPath(shape, Palette::color(PaletteColor::surface, palette()));
    painter.strokePath(shape, QPen(Palette::color(PaletteColor::stroke, palette()), 1));
}

} // namespace velbrook

/*
 * Draws a delivery row's status badge: a fixed square with a rounded background in the status
 * colour at 12% opacity, and the symbol centred on it in full colour. setStatus repaints only when
 * the symbol or the colour actually changes, so a row handing over an unchanged status costs no
 * redraw.
 */
#include "app/views/deliveries/DeliveryStatusBadge.h"

#include "ui_kit/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace velbrook {

namespace {
constexpr qreal cornerRadius = 9;
constexpr qreal symbolSide = 16;
} // namespace

DeliveryStatusBadge::DeliveryStatusBadge(QWidget *parent) : QWidget(parent)
{
    setFixedSize(side, side);
}

void DeliveryStatusBadge::setStatus(const QString &symbol, PaletteColor color)
{
    if (symbol != m_symbol || color != m_color) {
        m_symbol = symbol;
        m_color = color;
        update();
    }
}

void DeliveryStatusBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = Palette::color(m_color, palette());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, Palette::withOpacity(color, 0.12));
    // With the badge side at 38 and the symbol at 16, the square starts (38 − 16) / 2 = 11 in from
    // the left and from the top.
    const QRectF square((width() - symbolSide) / 2, (height() - symbolSide) / 2, symbolSide, symbolSide);
    SymbolIcon::paint(painter, m_symbol, square, color);
}

} // namespace velbrook

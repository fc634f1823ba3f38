/*
 * Draws a fixed-size badge: a rounded square of side m_side tinted with its colour, and
 * SymbolIcon's named symbol centred in it at m_symbolSide. Both take their colour from the current
 * palette on every paint.
 */
#include "ui_kit/SymbolBadge.h"

#include "ui_kit/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace velbrook {

namespace {
constexpr qreal cornerRadius = 12;
}

SymbolBadge::SymbolBadge(const QString &name, PaletteColor color, int side, int symbolSide, QWidget *parent)
    : QWidget(parent), m_name(name), m_color(color), m_side(side), m_symbolSide(symbolSide)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolBadge::sizeHint() const
{
    return {m_side, m_side};
}

void SymbolBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = Palette::color(m_color, palette());
    // The square is drawn from the origin at m_side rather than from rect(); the fixed size policy
    // keeps the widget at that hint.
    const QRectF square(0, 0, m_side, m_side);
    QPainterPath shape;
    shape.addRoundedRect(square, cornerRadius, cornerRadius);
    painter.fillPath(shape, Palette::withOpacity(color, 0.14));
    // Centred: with side 44 and symbol side 20, the symbol's rect starts at (12, 12) with size
    // 20×20.
    const QRectF symbol(square.center() - QPointF(m_symbolSide / 2.0, m_symbolSide / 2.0),
                        QSizeF(m_symbolSide, m_symbolSide));
    SymbolIcon::paint(painter, m_name, symbol, color);
}

} // namespace velbrook

/*
 * Paints a filled circle in a palette colour inside a fixed square; setColor repaints only when
 * the colour actually changes.
 */
#include "app/shell/StatusDot.h"

#include <QPainter>

namespace velbrook {

StatusDot::StatusDot(PaletteColor color, int side, QWidget *parent)
    : QWidget(parent), m_color(color), m_side(side)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusDot::setColor(PaletteColor color)
{
    if (color != m_color) {
        m_color = color;
        update();
    }
}

QSize StatusDot::sizeHint() const
{
    return {m_side, m_side};
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::color(m_color, palette()));
    // The dot takes the smaller side and is centred on the other. A 20×12 widget gives a 12-pixel
    // dot starting at x = 4.
    const int side = std::min(width(), height());
    painter.drawEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
}

} // namespace velbrook

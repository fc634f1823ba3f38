/*
 * Sizes itself as a fixed square of the given side and paints one named symbol centred in its
 * largest square. The colour is looked up in the current palette at each paint.
 */
#include "ui_kit/SymbolLabel.h"

#include "ui_kit/SymbolIcon.h"

#include <QPainter>

namespace velbrook {

SymbolLabel::SymbolLabel(const QString &name, PaletteColor color, int side, QWidget *parent)
    : QWidget(parent), m_name(name), m_color(color), m_side(side)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolLabel::setName(const QString &name)
{
    // Repaints only when the name actually changes.
    if (name != m_name) {
        m_name = name;
        update();
    }
}

void SymbolLabel::setColor(PaletteColor color)
{
    if (color != m_color) {
        m_color = color;
        update();
    }
}

QSize SymbolLabel::sizeHint() const
{
    return {m_side, m_side};
}

void SymbolLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int side = std::min(width(), height());
    // A 40 by 24 widget gives side 24, drawn from x 8.
    const QRectF square((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    SymbolIcon::paint(painter, m_name, square, Palette::color(m_color, palette()));
}

} // namespace velbrook

/*
 * Paints a button that is only a symbol, centred in the widget with a fixed margin around it. It
 * takes no focus, shows a pointing cursor, and repaints when the pointer enters or leaves so the
 * hover colour follows the mouse.
 */
#include "share_window/SymbolButton.h"

#include "ui_kit/SymbolIcon.h"

#include <QPainter>

namespace velbrook {

namespace {
constexpr int margin = 3;
} // namespace

SymbolButton::SymbolButton(const QString &symbol, PaletteColor color, int side, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_color(color), m_side(side)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize SymbolButton::sizeHint() const
{
    // With side 16 the hint is 22 by 22: 3 pixels of margin on each edge.
    return {m_side + 2 * margin, m_side + 2 * margin};
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The hover colour applies only while the button is enabled; a disabled button keeps its own
    // colour, faded to 45% opacity.
    QColor color =
        Palette::color(underMouse() && isEnabled() ? PaletteColor::secondaryText : m_color, palette());
    if (!isEnabled()) {
        color = Palette::withOpacity(color, 0.45);
    }
    const QRectF square((width() - m_side) / 2.0, (height() - m_side) / 2.0, m_side, m_side);
    SymbolIcon::paint(painter, m_symbol, square, color);
}

void SymbolButton::enterEvent(QEnterEvent *event)
{
    update();
    QAbstractButton::enterEvent(event);
}

void SymbolButton::leaveEvent(QEvent *event)
{
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace velbrook

/*
 * Makes a QAbstractButton look like a surface card. The constructor's horizontal layout holds the
 * caller's content with equal padding on all sides. Both size hints come from that layout, and
 * paintEvent draws the rounded card behind the content. The enter and leave handlers only schedule
 * a repaint, because paintEvent reads underMouse() when it picks the stroke colour.
 */
#include "share_window/CardButton.h"

#include "ui_kit/Palette.h"
#include "ui_kit/SurfaceCard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace velbrook {

CardButton::CardButton(int padding, QWidget *parent)
    : QAbstractButton(parent), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(padding, padding, padding, padding);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// QAbstractButton sizes itself by its text and icon; this one is as large as its content.
QSize CardButton::sizeHint() const
{
    return m_layout->sizeHint();
}

QSize CardButton::minimumSizeHint() const
{
    return m_layout->minimumSize();
}

void CardButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel stroke on whole pixels inside the widget rather than
    // half outside its edge.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outline, SurfaceCard::cornerRadius, SurfaceCard::cornerRadius);
    QColor surface = Palette::color(PaletteColor::surface, palette());
    if (isDown()) {
        // darker(106) divides the colour's value by 1.06 while the button is held down.
        surface = surface.darker(106);
    }
    painter.fillPath(shape, surface);
    // Focus highlights the card even when it is disabled, but hover counts only while it is
    // enabled. Focus also thickens the stroke from 1 to 1.5.
    const bool highlighted = hasFocus() || (underMouse() && isEnabled());
    const QColor stroke = highlighted ? Palette::color(PaletteColor::accent, palette())
                                      : Palette::color(PaletteColor::stroke, palette());
    painter.strokePath(shape, QPen(stroke, hasFocus() ? 1.5 : 1));
}

void CardButton::enterEvent(QEnterEvent *event)
{
    update();
    QAbstractButton::enterEvent(event);
}

void CardButton::leaveEvent(QEvent *event)
{
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace velbrook

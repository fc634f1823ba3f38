/*
 * Draws a spinner: a faint full ring with a brighter 100-degree arc whose start steps 30 degrees
 * every 80 ms. The timer runs only between the show and hide events, and each tick just advances
 * the angle and asks for a repaint.
 */
#include "app/views/components/ActivitySpinner.h"

#include <QPainter>

#include <algorithm>

namespace velbrook {

namespace {
constexpr int stepDegrees = 30;
constexpr int stepMilliseconds = 80;
} // namespace

ActivitySpinner::ActivitySpinner(int side, QWidget *parent) : QWidget(parent), m_side(side)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(stepMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Wraps at 360: twelve ticks, about 0.96 s, bring the arc back to where it started.
        m_angle = (m_angle + stepDegrees) % 360;
        update();
    });
}

void ActivitySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is an eighth of the side, at least 1.5. A side of 16 gives a 2-pixel stroke.
    const qreal line = std::max(1.5, m_side / 8.0);
    // Subtracting the stroke width keeps the half of the stroke drawn outside the circle inside
    // the widget.
    const qreal side = std::min(width(), height()) - line;
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setPen(QPen(Palette::color(PaletteColor::quaternaryText, palette()), line));
    painter.drawEllipse(circle);
    QPen arc(Palette::color(PaletteColor::secondaryText, palette()), line);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts angles anticlockwise in sixteenths of a degree.
    painter.drawArc(circle, -m_angle * 16, 100 * 16);
}

void ActivitySpinner::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void ActivitySpinner::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

} // namespace velbrook

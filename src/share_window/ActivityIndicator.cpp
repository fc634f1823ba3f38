/*
 * Draws a twelve-spoke busy wheel and advances it with a timer that runs only between a show event
 * and a hide event. Each tick moves the current step on by one spoke and schedules a repaint.
 * paintEvent then sets each spoke's opacity from how far it trails that step.
 */
#include "share_window/ActivityIndicator.h"

#include "ui_kit/Palette.h"

#include <QPainter>

namespace velbrook {

ActivityIndicator::ActivityIndicator(int side, QWidget *parent) : QWidget(parent), m_side(side)
{
    setFixedSize(side, side);
    // Integer division gives 83 ms, so the darkest spoke goes once round in about 996 ms.
    m_timer.setInterval(1000 / spokes);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal radius = m_side / 2.0;
    const QColor ink = Palette::color(PaletteColor::primaryText, palette());
    for (int spoke = 0; spoke < spokes; ++spoke) {
        // The spoke at the current step is the darkest; the ones behind it fade out.
        const int age = (m_step - spoke + spokes) % spokes;
        // Age runs from 0 to 11, so opacity falls from 0.85 to 0.19. For example, step 2 and spoke
        // 5 give age 9 and opacity 0.31.
        QPen pen(Palette::withOpacity(ink, 0.85 - 0.06 * age), m_side / 11.0, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.save();
        // Rotating first lets every spoke be the same vertical line, from 45% to 90% of the radius
        // above the centre.
        painter.rotate(360.0 * spoke / spokes);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.restore();
    }
}

void ActivityIndicator::showEvent(QShowEvent *event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void ActivityIndicator::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

} // namespace velbrook

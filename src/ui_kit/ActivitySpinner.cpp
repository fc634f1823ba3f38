/*
 * Draws a ring of twelve strokes whose leading stroke advances one step per timer tick, so a full
 * turn takes about a second. The timer runs only between show and hide.
 */
#include "ui_kit/ActivitySpinner.h"

#include <QPainter>

#include <cmath>

namespace velbrook {

ActivitySpinner::ActivitySpinner(int side, QWidget *parent) : QWidget(parent), m_side(side)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("In progress"));
    // 1000 / 12 gives 83 ms, so twelve steps take about a second.
    m_timer.setInterval(1000 / strokes);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % strokes;
        update();
    });
}

QSize ActivitySpinner::sizeHint() const
{
    return {m_side, m_side};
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

void ActivitySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal outer = side / 2.0;
    const qreal inner = outer * 0.45;
    const qreal thickness = std::max<qreal>(1.5, side / 9.0);
    painter.translate(width() / 2.0, height() / 2.0);
    // Drawn in the text colour of the widget it sits on, so it reads on a tinted button too.
    QColor color = palette().color(foregroundRole());
    for (int index = 0; index < strokes; ++index) {
        // Age is how many steps a stroke trails the leading one: at step 2, stroke 0 has age 2 and
        // stroke 3 has age 11.
        const int age = (m_step - index + strokes) % strokes;
        // Alpha drops by a twelfth per step of age, floored at 0.15: age 11 gives 0.083, which is
        // raised to 0.15.
        color.setAlphaF(std::max(0.15, 1.0 - age / static_cast<qreal>(strokes)));
        painter.setPen(QPen(color, thickness, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(index * 360.0 / strokes);
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + thickness / 2));
        painter.restore();
    }
}

} // namespace velbrook

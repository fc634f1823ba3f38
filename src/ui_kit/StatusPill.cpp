/*
 * Paints a capsule sized to its title. sizeHint is the title's advance and line height plus fixed
 * padding. paintEvent resolves the colour from the current palette each time, fills a fully
 * rounded rectangle with it at low alpha, and draws the title centred on top.
 */
#include "ui_kit/StatusPill.h"

#include "ui_kit/Typography.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace velbrook {

namespace {
// For example, a title 70 px wide in a 14 px high font gives a pill of 86×22.
constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 4;
} // namespace

StatusPill::StatusPill(const QString &title, PaletteColor color, QWidget *parent)
    : QWidget(parent), m_title(title), m_color(color)
{
    setFont(Typography::font(TextStyle::caption, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
}

void StatusPill::setTitle(const QString &title)
{
    // An unchanged title returns early, skipping the re-layout and the repaint.
    if (title != m_title) {
        m_title = title;
        setAccessibleName(title);
        // The width follows the title, so the layout is told; setColor only repaints because
        // colour never changes the size.
        updateGeometry();
        update();
    }
}

void StatusPill::setColor(PaletteColor color)
{
    if (color != m_color) {
        m_color = color;
        update();
    }
}

QSize StatusPill::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(m_title) + 2 * horizontalPadding,
            metrics.height() + 2 * verticalPadding};
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = Palette::color(m_color, palette());
    const QRectF capsule(rect());
    // A radius of half the height turns both ends into semicircles.
    const qreal radius = capsule.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(capsule, radius, radius);
    painter.fillPath(shape, Palette::withOpacity(color, 0.12));
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_title);
}

void StatusPill::changeEvent(QEvent *event)
{
    // A new font changes the metrics that sizeHint uses.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

} // namespace velbrook

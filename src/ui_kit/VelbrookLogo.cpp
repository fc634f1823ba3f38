#include "ui_kit/VelbrookLogo.h"

#include "ui_kit/KitAccessibility.h"
#include "ui_kit/LogoRenderer.h"

#include <QPainter>

namespace velbrook {

VelbrookLogo::VelbrookLogo(int side, QWidget *parent) : QWidget(parent), m_side(side)
{
    KitAccessibility::install();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize VelbrookLogo::sizeHint() const
{
    return {m_side, m_side};
}

void VelbrookLogo::paintEvent(QPaintEvent *)
{
    const qreal size = m_side;
    const QImage image = LogoRenderer::shared().renderedImage(size, devicePixelRatioF());
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setClipRect(QRectF(0, 0, size, size));
    // The offset is -0.1375 across and -0.125 down, not the centring -0.14 both ways:
    // that is where the artwork's mark sits.
    painter.drawImage(QRectF(-0.1375 * size, -0.125 * size, 1.28 * size, 1.28 * size), image);
}

} // namespace velbrook

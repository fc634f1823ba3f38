/*
 * Wraps an ErrorBanner with no margins and forwards its message, its height for a given width and
 * its clicks. Behind it, the overlay paints an opaque rounded fill with a faint danger-coloured
 * outline.
 */
#include "app/shell/BannerOverlay.h"

#include "ui_kit/ErrorBanner.h"
#include "ui_kit/Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velbrook {

namespace {
constexpr qreal cornerRadius = 9;
}

BannerOverlay::BannerOverlay(QWidget *parent) : QWidget(parent), m_banner(new ErrorBanner)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_banner);
    connect(m_banner, &ErrorBanner::clicked, this, &BannerOverlay::clicked);
}

QString BannerOverlay::message() const
{
    return m_banner->message();
}

void BannerOverlay::setMessage(const QString &message)
{
    m_banner->setMessage(message);
}

int BannerOverlay::heightForWidth(int width) const
{
    return m_banner->heightForWidth(width);
}

void BannerOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The rectangle is inset by half a pixel, so the 1-pixel pen sits on pixel centres and is not
    // clipped at the widget edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(shape, palette().color(QPalette::Window));
    // The outline uses the danger colour at 35% opacity, over a fill in the window colour.
    painter.setPen(QPen(Palette::withOpacity(Palette::color(PaletteColor::danger, palette()), 0.35), 1));
    painter.drawPath(shape);
}

} // namespace velbrook

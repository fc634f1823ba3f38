/*
 * Turns one named SymbolIcon drawing into cached bitmaps keyed by pixel side. pixelSide converts a
 * logical size and a device scale into that side. renderedImage returns the cached image for it,
 * or paints a new one and sets its device pixel ratio so it measures 1.28 × size logical pixels.
 */
#include "ui_kit/LogoRenderer.h"

#include "ui_kit/SymbolDrawing.h"
#include "ui_kit/SymbolIcon.h"

#include <QPainter>

#include <cmath>

namespace velbrook {

namespace {
constexpr qreal overdraw = 1.28;
} // namespace

LogoRenderer::LogoRenderer(QString asset) : m_asset(std::move(asset))
{}

LogoRenderer &LogoRenderer::shared()
{
    static LogoRenderer renderer(QStringLiteral("VelbrookLogo"));
    return renderer;
}

int LogoRenderer::pixelSide(qreal size, qreal scale)
{
    // Worked: size 40 at scale 2 gives ceil(2 × 1.28 × 40) = ceil(102.4) = 103.
    return static_cast<int>(std::ceil(scale * overdraw * size));
}

QImage LogoRenderer::renderedImage(qreal size, qreal scale)
{
    const int side = pixelSide(size, scale);
    // The cache is keyed by the pixel side alone, not by size or scale.
    if (const auto cached = m_cache.constFind(side); cached != m_cache.cend()) {
        return *cached;
    }
    const SymbolDrawing *logo = SymbolIcon::drawing(m_asset);
    // A side of zero or less comes from a zero or negative size or scale; the blank image is still
    // at least 1×1.
    if (!logo || side <= 0) {
        const int empty = std::max(1, static_cast<int>(std::ceil(size * scale)));
        QImage blank(empty, empty, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        blank.setDevicePixelRatio(scale);
        return blank;
    }
    // Drawn from the vector at p itself: as sharp as a rescale of a large bitmap to p, and
    // without keeping the large bitmap.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        logo->paint(painter, QRectF(0, 0, side, side), Qt::black);
    }
    // The ratio absorbs the rounding from ceil, so the logical side stays exactly 1.28 × size. For
    // example, 103 / 51.2 ≈ 2.012 gives 51.2 logical pixels.
    image.setDevicePixelRatio(side / (overdraw * size));
    m_cache.insert(side, image);
    return image;
}

} // namespace velbrook

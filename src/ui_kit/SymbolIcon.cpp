/*
 * Finds drawings by name among the SVG files in a Qt resource folder, parses each one once into a
 * cache, and turns it into painting, images or QIcons in a chosen colour. Every entry point
 * reaches ensureResources, either directly or through drawing, before the folder is read.
 */
#include "ui_kit/SymbolIcon.h"

#include "ui_kit/SymbolDrawing.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <optional>

// Q_INIT_RESOURCE must be used outside a namespace. A static library's resources are
// only linked in when something refers to them.
static void initArtworkResources()
{
    Q_INIT_RESOURCE(artwork);
}

namespace velbrook {

namespace {
const QString folder = QStringLiteral(":/velbrook/artwork/");

void ensureResources()
{
    // A static local is initialised only on the first call, so the resources are registered once.
    static const bool initialised = (initArtworkResources(), true);
    Q_UNUSED(initialised);
}
} // namespace

QStringList SymbolIcon::names()
{
    ensureResources();
    QStringList result;
    for (const QString &file : QDir(folder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
        // chopped(4) removes the ".svg" suffix.
        result.append(file.chopped(4));
    }
    return result;
}

bool SymbolIcon::exists(const QString &name)
{
    return drawing(name) != nullptr;
}

const SymbolDrawing *SymbolIcon::drawing(const QString &name)
{
    ensureResources();
    // Parsed once per name (only the shapes: colours are given at each drawing).
    static QHash<QString, std::optional<SymbolDrawing>> parsed;
    auto found = parsed.find(name);
    if (found == parsed.end()) {
        std::optional<SymbolDrawing> drawing;
        QFile file(folder + name + QStringLiteral(".svg"));
        // A name containing '/' is refused, keeping lookups inside the folder. Failures are cached
        // as nullopt, so an unknown or unreadable name is tried only once.
        if (!name.contains(u'/') && file.open(QIODevice::ReadOnly)) {
            drawing = SymbolDrawing::parse(file.readAll());
        }
        found = parsed.insert(name, drawing);
    }
    return found->has_value() ? &**found : nullptr;
}

void SymbolIcon::paint(QPainter &painter, const QString &name, const QRectF &target, const QColor &color)
{
    if (const SymbolDrawing *symbol = drawing(name)) {
        symbol->paint(painter, target, color);
    }
}

QImage SymbolIcon::image(const QString &name, int side, const QColor &color, qreal devicePixelRatio)
{
    const SymbolDrawing *symbol = drawing(name);
    if (!symbol || side <= 0) {
        return {};
    }
    // Rounds up to whole device pixels: side 15 at ratio 1.5 gives 23.
    const int pixels = static_cast<int>(std::ceil(side * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter is scoped so it finishes before the image is returned.
        QPainter painter(&image);
        symbol->paint(painter, QRectF(0, 0, pixels, pixels), color);
    }
    // With the ratio set, Qt lays the image out as `side` logical pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QIcon SymbolIcon::icon(const QString &name, const QColor &color)
{
    QIcon icon;
    if (!exists(name)) {
        return icon;
    }
    // Each size is added at ratio 1 and ratio 2, twelve pixmaps in all.
    for (const int side : {16, 20, 24, 32, 48, 64}) {
        icon.addPixmap(QPixmap::fromImage(image(name, side, color)));
        icon.addPixmap(QPixmap::fromImage(image(name, side, color, 2)));
    }
    return icon;
}

QIcon SymbolIcon::icon(const QString &name, PaletteColor color, const QPalette &palette)
{
    QPalette enabled = palette;
    enabled.setCurrentColorGroup(QPalette::Active);
    return icon(name, Palette::color(color, enabled));
}

QIcon SymbolIcon::appIcon()
{
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128, 256, 512}) {
        icon.addPixmap(QPixmap::fromImage(image(QStringLiteral("AppIcon"), side, Qt::black)));
    }
    return icon;
}

} // namespace velbrook

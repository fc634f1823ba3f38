#pragma once

#include "ui_kit/Palette.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace velbrook {

class SymbolDrawing;

// Our own drawings, by the names the screens ask for: the symbols ("arrow.up.circle.fill",
// "lock.shield", ...) drawn in one colour given when drawing, and the brand's
// "MenuBarLogo" (one colour too), "VelbrookLogo" and "AppIcon" (their own colours).
class SymbolIcon final {
public:
    SymbolIcon() = delete;

    static QStringList names();
    static bool exists(const QString &name);

    // The parsed drawing; nullptr for an unknown name or a file outside the kit's SVG subset.
    static const SymbolDrawing *drawing(const QString &name);

    // Nothing is drawn for an unknown name.
    static void paint(QPainter &painter, const QString &name, const QRectF &target, const QColor &color);

    // A square of `side` device-independent pixels at `devicePixelRatio`; a null image for
    // an unknown name.
    static QImage image(const QString &name, int side, const QColor &color, qreal devicePixelRatio = 1);

    // For buttons, actions and the tray. The colour is fixed when made: make it again
    // when the palette changes.
    static QIcon icon(const QString &name, const QColor &color);
    // In one of the kit's colours as `palette` gives it to an enabled widget, whatever state
    // the widget that asks is in: a widget's own palette reads in its disabled colours while
    // it is off, and an icon made then would stay dim once it is on again (the icon's
    // disabled look is derived from this one).
    static QIcon icon(const QString &name, PaletteColor color, const QPalette &palette);

    static QIcon appIcon();
};

} // namespace velbrook

/*
 * Resolves each PaletteColor to a QColor. The palette-following colours read a role from the given
 * QPalette, some with their alpha scaled by withOpacity. The brand colours are fixed RGB values
 * that ignore the palette.
 */
#include "ui_kit/Palette.h"

namespace velbrook {

QColor Palette::withOpacity(QColor color, qreal opacity)
{
    // This multiplies rather than sets the alpha, so an already translucent colour gets fainter;
    // alpha 0.72 at 0.5 gives 0.36.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QColor Palette::color(PaletteColor color, const QPalette &palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    switch (color) {
    case PaletteColor::windowBackground:
        return palette.color(QPalette::Window);
    case PaletteColor::surface:
        return palette.color(QPalette::Base);
    case PaletteColor::placeholder:
        return palette.color(QPalette::Mid);
    case PaletteColor::badgeBackground:
        // The Base colour at 0.72 of its alpha, so what lies behind the badge shows through
        // faintly.
        return withOpacity(palette.color(QPalette::Base), 0.72);
    case PaletteColor::stroke:
        // A separator is the text colour at 0.10; the kit draws it at 0.32 of that.
        return withOpacity(text, 0.10 * 0.32);
    case PaletteColor::primaryText:
        return text;
    case PaletteColor::secondaryText:
        return withOpacity(text, 0.50);
    case PaletteColor::tertiaryText:
        return withOpacity(text, 0.26);
    case PaletteColor::quaternaryText:
        return withOpacity(text, 0.10);
    case PaletteColor::accent:
        return QColor::fromRgbF(0.76f, 0.62f, 0.31f);
    case PaletteColor::success:
        return QColor::fromRgbF(0.31f, 0.72f, 0.48f);
    case PaletteColor::warning:
        return QColor::fromRgbF(0.84f, 0.56f, 0.24f);
    case PaletteColor::danger:
        return QColor::fromRgbF(0.86f, 0.32f, 0.34f);
    }
    // Reached only by a value outside the listed enumerators; it falls back to the text colour.
    return text;
}

} // namespace velbrook

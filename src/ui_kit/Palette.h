#pragma once

#include <QColor>
#include <QPalette>

namespace velbrook {

// The kit's thirteen colours: nine follow the widget's palette, four are the brand's.
enum class PaletteColor {
    windowBackground,
    surface,
    placeholder,
    badgeBackground,
    stroke,
    primaryText,
    secondaryText,
    tertiaryText,
    quaternaryText,
    accent,
    success,
    warning,
    danger,
};

class Palette final {
public:
    Palette() = delete;

    // Worked out from `palette` on every call and never kept, so a widget that asks while
    // painting follows a switch between light and dark at once.
    static QColor color(PaletteColor color, const QPalette &palette);

    // `color` at `opacity` times its own alpha (the tints behind banners and pills).
    static QColor withOpacity(QColor color, qreal opacity);
};

} // namespace velbrook

#pragma once

#include <QFont>
#include <QGuiApplication>

#include <optional>

namespace velbrook {

// The text styles of every screen, in pixels.
enum class TextStyle {
    title,    // 28, semibold
    title2,   // 17
    title3,   // 15
    headline, // 13, bold
    body,     // 13
    callout,  // 12
    caption,  // 10
    caption2, // 10
};

class Typography final {
public:
    Typography() = delete;

    // The style on the family of `base`; `weight` replaces the style's own weight.
    static QFont font(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt,
                      const QFont &base = QGuiApplication::font());

    static int pixelSize(TextStyle style);

    // `font` with digits that all have one width, for numbers that change in place (times,
    // percentages, byte counts): they keep their place as they count. Qt 6.4 cannot ask a
    // font for its tabular figures, so where the font's own digits differ in width a family
    // whose digits do not takes its place, at the same size and weight.
    static QFont withMonospacedDigits(const QFont &font);
    static bool hasMonospacedDigits(const QFont &font);
};

} // namespace velbrook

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
};

} // namespace velbrook

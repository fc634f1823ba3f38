#include "ui_kit/Typography.h"

namespace velbrook {

int Typography::pixelSize(TextStyle style)
{
    switch (style) {
    case TextStyle::title:
        return 28;
    case TextStyle::title2:
        return 17;
    case TextStyle::title3:
        return 15;
    case TextStyle::headline:
    case TextStyle::body:
        return 13;
    case TextStyle::callout:
        return 12;
    case TextStyle::caption:
    case TextStyle::caption2:
        return 10;
    }
    return 13;
}

QFont Typography::font(TextStyle style, std::optional<QFont::Weight> weight, const QFont &base)
{
    QFont font = base;
    font.setPixelSize(pixelSize(style));
    const QFont::Weight own = style == TextStyle::title      ? QFont::DemiBold
                              : style == TextStyle::headline ? QFont::Bold
                                                             : QFont::Normal;
    font.setWeight(weight.value_or(own));
    return font;
}

} // namespace velbrook

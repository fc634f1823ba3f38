/*
 * Maps text styles to pixel sizes and weights on a base font, and swaps in a family whose digits
 * share one width when the font's own digits do not.
 */
#include "ui_kit/Typography.h"

#include <QFontDatabase>
#include <QFontMetricsF>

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
    // Reached only by a value outside the named enumerators.
    return 13;
}

QFont Typography::font(TextStyle style, std::optional<QFont::Weight> weight, const QFont &base)
{
    QFont font = base;
    font.setPixelSize(pixelSize(style));
    // title is semibold, headline bold and every other style normal, unless a weight is passed in.
    const QFont::Weight own = style == TextStyle::title      ? QFont::DemiBold
                              : style == TextStyle::headline ? QFont::Bold
                                                             : QFont::Normal;
    font.setWeight(weight.value_or(own));
    return font;
}

bool Typography::hasMonospacedDigits(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        // Each digit 1 to 9 is compared with the advance of '0'; qFuzzyCompare tolerates rounding
        // noise.
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), zero)) {
            return false;
        }
    }
    return true;
}

QFont Typography::withMonospacedDigits(const QFont &font)
{
    if (hasMonospacedDigits(font)) {
        return font;
    }
    // DejaVu Sans comes with the program (a dependency of its package); the fixed-width font is the last resort.
    for (const QString &family :
         {QStringLiteral("DejaVu Sans"), QFontDatabase::systemFont(QFontDatabase::FixedFont).family()}) {
        QFont replacement = font;
        replacement.setFamilies({family});
        if (hasMonospacedDigits(replacement)) {
            return replacement;
        }
    }
    return font;
}

} // namespace velbrook

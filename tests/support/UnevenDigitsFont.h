#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QString>

// A desktop font whose digits are not all of one width, as many are: UnevenDigits.ttf, made
// for the tests, holds the ten digits as plain boxes, each digit a width of its own.
namespace velbrook::test {

inline QFont unevenDigitsFont(int pixelSize)
{
    static const int id = QFontDatabase::addApplicationFont(
        qEnvironmentVariable("VELBROOK_SOURCE_DIR") + QStringLiteral("/tests/support/UnevenDigits.ttf"));
    QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
    font.setPixelSize(pixelSize);
    return font;
}

inline bool digitsShareOneWidth(const QFont &font)
{
    const QFontMetricsF metrics(font);
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) != metrics.horizontalAdvance(QLatin1Char('0'))) {
            return false;
        }
    }
    return true;
}

} // namespace velbrook::test

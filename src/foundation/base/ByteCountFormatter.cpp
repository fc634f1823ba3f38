/*
 * Formats a signed byte count in decimal units. Each unit rounds to its own number of decimals,
 * and the count moves up a unit whenever rounding reaches 1000.
 */
#include "foundation/base/ByteCountFormatter.h"

#include <cmath>
#include <cstdlib>

namespace velbrook {

QString ByteCountFormatter::fileString(qint64 bytes, const QLocale &locale)
{
    const double magnitude = std::abs(static_cast<double>(bytes));
    const QString sign = bytes < 0 ? locale.negativeSign() : QString();
    // Below 1000 the exact count is shown, and the singular is used only for a magnitude of
    // exactly 1.
    if (magnitude < 1000) {
        return sign + locale.toString(static_cast<qint64>(magnitude)) +
               (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    }
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static const int decimals[] = {0, 1, 2, 2, 2, 2};
    int unit = 0;
    double value = magnitude / 1000;
    // Example: 999960000 bytes is 999960 KB, which rounds to 1000 or more, so it moves to MB. At
    // 999.96 MB it rounds to 1000.0, so it moves to GB. 0.99996 GB rounds to 1.00, which is
    // written "1 GB".
    for (;;) {
        const double scale = std::pow(10.0, decimals[unit]);
        const double rounded = std::round(value * scale) / scale;
        // 999.96 MB rounds up to the next unit rather than showing "1000 MB".
        if (rounded >= 1000 && unit + 1 < int(std::size(units))) {
            value /= 1000;
            ++unit;
            continue;
        }
        QString number = locale.toString(rounded, 'f', decimals[unit]);
        // KB has no decimals, so "100" keeps its zeros. For larger units "1.50" becomes "1.5" and
        // "1.00" becomes "1".
        if (decimals[unit] > 0) {
            while (number.endsWith(locale.zeroDigit())) {
                number.chop(locale.zeroDigit().size());
            }
            if (number.endsWith(locale.decimalPoint())) {
                number.chop(locale.decimalPoint().size());
            }
        }
        return sign + number + u' ' + QLatin1StringView(units[unit]);
    }
}

} // namespace velbrook

#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace velbrook {

// A moment as the user's locale writes it, in the styles of the system's own formatters:
// a short time never has seconds ("3:41 PM"; "15:41" in the C locale, where Qt's own short
// time has them), a medium time has ("3:41:07 PM"), a medium date is abbreviated
// ("Mar 14, 2026"; "14.03.2026"). Dates and times together take the locale's joining.
class LocaleDateTime final {
public:
    enum class Style { none, brief, medium };

    LocaleDateTime() = delete;

    // In the local time zone; a calendar date kept as a UTC midnight is shown `inUtc`, so
    // the day written is the day shown in every time zone.
    static QString format(const QDateTime &moment, Style date, Style time, const QLocale &locale = QLocale(),
                          bool inUtc = false);
};

} // namespace velbrook

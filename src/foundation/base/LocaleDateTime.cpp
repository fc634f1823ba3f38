/*
 * Formats a moment with ICU's date-time formatter for the locale's name, mapping the three styles
 * to ICU's none, short and medium styles. When `inUtc` is set, the formatter uses ICU's GMT zone
 * instead of the default zone.
 */
#include "foundation/base/LocaleDateTime.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace velbrook {

namespace {

icu::DateFormat::EStyle icuStyle(LocaleDateTime::Style style)
{
    switch (style) {
    case LocaleDateTime::Style::none:
        return icu::DateFormat::kNone;
    case LocaleDateTime::Style::brief:
        return icu::DateFormat::kShort;
    case LocaleDateTime::Style::medium:
        return icu::DateFormat::kMedium;
    }
    // This covers a value outside the enumeration.
    return icu::DateFormat::kNone;
}

} // namespace

QString LocaleDateTime::format(const QDateTime &moment, Style date, Style time, const QLocale &locale, bool inUtc)
{
    // An invalid moment, or nothing to show, gives an empty string.
    if (!moment.isValid() || (date == Style::none && time == Style::none)) {
        return {};
    }
    const std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
        icuStyle(date), icuStyle(time), icu::Locale(locale.name().toLatin1().constData())));
    // Without a formatter the result is empty.
    if (!formatter) {
        return {};
    }
    if (inUtc) {
        formatter->setTimeZone(*icu::TimeZone::getGMT());
    }
    icu::UnicodeString result;
    // ICU's UDate counts milliseconds since the epoch as a double.
    formatter->format(static_cast<UDate>(moment.toMSecsSinceEpoch()), result);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(result.getBuffer()), result.length());
}

} // namespace velbrook

/*
 * Formats seconds as minutes and seconds, clamped between zero and one day.
 */
#include "app/session_files/views/PreviewTime.h"

#include <algorithm>
#include <cmath>

namespace velbrook {

namespace {
constexpr double longestShown = 86400;
} // namespace

QString formatPreviewTime(double seconds)
{
    // NaN and infinities show as 0:00; 75.9 truncates to 75, shown as "1:15", and 86400 as
    // "1440:00".
    const double shown = std::isfinite(seconds) ? std::clamp(seconds, 0.0, longestShown) : 0.0;
    const int whole = int(shown);
    return QString::asprintf("%d:%02d", whole / 60, whole % 60);
}

} // namespace velbrook

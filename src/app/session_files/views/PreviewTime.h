#pragma once

#include <QString>

namespace velbrook {

// A time label of the preview: "1:15", "60:00" (minutes never roll over into hours). A
// position the player does not know yet shows as 0:00; anything past a day shows as a day.
QString formatPreviewTime(double seconds);

} // namespace velbrook

#pragma once

#include <QString>

namespace velbrook {

// The number of characters a person sees (grapheme clusters): "é" written as "e" and a
// combining accent counts once, as does an emoji made of several code points.
qsizetype graphemeCount(const QString &text);

} // namespace velbrook

#pragma once

#include <QLocale>
#include <QString>

namespace velbrook {

// Byte counts as shown next to files: decimal units (1 KB = 1000 bytes), whole KB,
// one decimal for MB, two from GB up, trailing zeros dropped ("48.2 MB", "1 GB").
class ByteCountFormatter {
public:
    static QString fileString(qint64 bytes, const QLocale &locale = QLocale());
};

} // namespace velbrook

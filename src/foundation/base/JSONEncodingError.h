#pragma once

#include <QString>

#include <stdexcept>

namespace velbrook {

// A value that JSON cannot carry (NaN or infinity). Nothing is written.
class JSONEncodingError : public std::runtime_error {
public:
    explicit JSONEncodingError(const QString &reason) : std::runtime_error(reason.toStdString()) {}
};

} // namespace velbrook

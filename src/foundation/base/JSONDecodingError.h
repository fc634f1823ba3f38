#pragma once

#include "foundation/base/DescribedError.h"

#include <QString>

#include <stdexcept>

namespace velbrook {

// A document or field that does not match its record. Decoding never yields a
// partial record. Its reason names fields and values, so the user reads only the kind of
// failure, in the saved state's words: the store is the one place that lets a decoding
// error through (the client words its own).
class JSONDecodingError : public std::runtime_error, public DescribedError {
public:
    explicit JSONDecodingError(const QString &reason) : std::runtime_error(reason.toStdString()) {}

    QString errorDescription() const override
    {
        return QStringLiteral("Velbrook’s saved state could not be read.");
    }
    bool isGeneral() const override { return true; }
};

} // namespace velbrook

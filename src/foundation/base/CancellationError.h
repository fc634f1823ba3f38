#pragma once

#include "foundation/base/DescribedError.h"

#include <stdexcept>

namespace velbrook {

// Thrown when work stops because its CancellationToken was cancelled.
class CancellationError : public std::runtime_error, public DescribedError {
public:
    CancellationError() : std::runtime_error("cancelled") {}

    QString errorDescription() const override { return QStringLiteral("The operation was cancelled."); }
    bool isGeneral() const override { return true; }
};

} // namespace velbrook

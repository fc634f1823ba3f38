#pragma once

#include "foundation/base/DescribedError.h"
#include "foundation/base/ReportableError.h"

#include <QString>

#include <exception>

namespace velbrook {

// The account's saved session is gone (no token, or its refresh was refused): the
// account must sign in again. Callers recognise it by its type.
class MacSessionExpired : public std::exception, public DescribedError, public ReportableError {
public:
    static QString description()
    {
        return QStringLiteral("Your saved session has expired. Sign in again to reconnect this Mac.");
    }

    QString errorDescription() const override { return description(); }
    const char *what() const noexcept override;
    // An error without cases is reported with code 1.
    int reportedCode() const override { return 1; }
};

} // namespace velbrook

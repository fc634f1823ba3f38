#pragma once

#include "foundation/base/DescribedError.h"
#include "foundation/base/ReportableError.h"

#include <QString>

#include <exception>

namespace velbrook {

// A sign-in stopped before its second factor: a challenge is pending and the caller
// asks for the code. Callers recognise it by its type.
class MacMfaRequired : public std::exception, public DescribedError, public ReportableError {
public:
    static QString description()
    {
        return QStringLiteral("Enter the verification code from your authenticator or phone.");
    }

    QString errorDescription() const override { return description(); }
    const char *what() const noexcept override;
    // An error without cases is reported with code 1.
    int reportedCode() const override { return 1; }
};

} // namespace velbrook

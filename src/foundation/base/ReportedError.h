#pragma once

#include <QString>

namespace velbrook {

// A non-fatal error as the crash reporter receives it: no message of the original
// error, only a domain, a code and a fixed description.
struct ReportedError {
    QString domain;
    int code = 0;
    QString description;

    bool operator==(const ReportedError &) const = default;
};

} // namespace velbrook

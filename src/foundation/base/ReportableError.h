#pragma once

namespace velbrook {

// An error type that gives the code it is reported with when a failed operation is
// sent to the crash reporter. Error types other than VelbrookError derive from it
// when their code matters; any other exception is reported with code 0.
class ReportableError {
public:
    virtual ~ReportableError() = default;
    virtual int reportedCode() const = 0;
};

} // namespace velbrook

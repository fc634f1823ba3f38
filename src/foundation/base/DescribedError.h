#pragma once

#include <QString>

namespace velbrook {

// An error that puts itself into words for the user. The words never carry an address,
// a token, a password, a code or a request body: they are shown and may be logged.
//
// Errors without words of their own (a transport failure, a refused access token, a value
// JSON cannot carry) do not derive from it: only the caller knows what it was doing, so
// its fallback says it better.
class DescribedError {
public:
    virtual ~DescribedError() = default;

    virtual QString errorDescription() const = 0;
    // True when the words name only the kind of failure (a saved state that does not
    // decode, a cancelled wait) rather than what went wrong in this operation; a caller
    // may prefer its own text for those (see describe()).
    virtual bool isGeneral() const { return false; }
};

} // namespace velbrook

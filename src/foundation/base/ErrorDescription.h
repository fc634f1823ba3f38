#pragma once

#include <QString>

#include <exception>

namespace velbrook {

// What a failure shows whose words name only its kind: a general DescribedError, or a
// file-system error (its operation and the system's reason).
enum class GeneralFailures {
    // Its own words ("The operation was cancelled.").
    ownWords,
    // The caller's fallback, for a caller whose fallback says more than the kind would
    // (the upload processor: a failed delivery asks the user to check the connection).
    fallback,
};

// The one rule for the text a failed operation is shown with: a DescribedError's own
// description (MacSessionExpired included, so an expired session never reads as a
// connection problem), a general failure as `general` says, anything else `fallback`.
// Never the what() of a type that does not promise words fit for the user.
QString describe(const std::exception_ptr &error, const QString &fallback,
                 GeneralFailures general = GeneralFailures::ownWords);
// With the text for a failed action that nothing describes better.
QString describe(const std::exception_ptr &error);

} // namespace velbrook

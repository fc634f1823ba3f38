/*
 * what() returns the same text as description(), kept as a literal.
 */
#include "client/MacMfaRequired.h"

namespace velbrook {

const char *MacMfaRequired::what() const noexcept
{
    return "Enter the verification code from your authenticator or phone.";
}

} // namespace velbrook

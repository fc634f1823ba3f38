/*
 * what() returns the same text as description(), kept as a literal.
 */
#include "client/MacSessionExpired.h"

namespace velbrook {

const char *MacSessionExpired::what() const noexcept
{
    return "Your saved session has expired. Sign in again to reconnect this Mac.";
}

} // namespace velbrook

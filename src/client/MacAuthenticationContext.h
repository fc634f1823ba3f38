#pragma once

#include "foundation/state/StoredAccount.h"

#include <QString>

#include <optional>

namespace velbrook {

// What one sign-in must satisfy and how the resulting account is stored.
struct MacAuthenticationContext {
    // The signed-in account must have this Engineer profile (a roster sign-in).
    std::optional<qint64> expectedEngineerID;
    bool requiresEngineerProfile = false;
    bool requiresOwnedStudio = false;
    bool requiresPasswordOnSwitch = false;
    AccountSignInMethod signInMethod = AccountSignInMethod::password;
    // Only for a web sign-in: the service's intent state, which selects the OAuth
    // completion request, and the provider's own refresh token.
    std::optional<QString> oauthState;
    std::optional<QString> providerRefreshToken;

    bool operator==(const MacAuthenticationContext &) const = default;
};

} // namespace velbrook

#pragma once

#include "foundation/keychain/AuthTokenBundle.h"

#include <optional>

namespace velbrook {

// The answer to the OAuth code exchange: a token bundle read from the whole
// object, plus the provider's own refresh token when it sent one.
struct OAuthTokenExchangeResponse {
    AuthTokenBundle token;
    std::optional<QString> providerRefreshToken;

    bool operator==(const OAuthTokenExchangeResponse &) const = default;

    static OAuthTokenExchangeResponse fromJson(const QJsonObject &object,
                                               const Clock &clock = Clock::system());
};

} // namespace velbrook

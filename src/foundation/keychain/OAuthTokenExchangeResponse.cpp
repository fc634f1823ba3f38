/*
 * Builds the code-exchange answer from one JSON object: the token bundle is read from the whole
 * object with the given clock, and "provider_refresh_token" is an optional extra field.
 */
#include "foundation/keychain/OAuthTokenExchangeResponse.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

OAuthTokenExchangeResponse OAuthTokenExchangeResponse::fromJson(const QJsonObject &object, const Clock &clock)
{
    OAuthTokenExchangeResponse response;
    response.token = AuthTokenBundle::fromJson(object, clock);
    const JSONFields fields(object, QStringLiteral("OAuthTokenExchangeResponse"));
    response.providerRefreshToken = fields.optionalString(QStringLiteral("provider_refresh_token"));
    return response;
}

} // namespace velbrook

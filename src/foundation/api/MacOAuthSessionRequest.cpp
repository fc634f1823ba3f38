/*
 * Writes the body that hands a finished web sign-in's tokens to the service.
 */
#include "foundation/api/MacOAuthSessionRequest.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject MacOAuthSessionRequest::toJson() const
{
    QJsonObject object{{QStringLiteral("access_token"), accessToken},
                       {QStringLiteral("refresh_token"), refreshToken},
                       {QStringLiteral("auth_state"), authState}};
    // The provider token is the one optional key; the other three are always present, even as
    // empty text.
    JSONValue::putOptional(object, QStringLiteral("provider_refresh_token"), providerRefreshToken);
    return object;
}

} // namespace velbrook

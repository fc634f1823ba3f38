/*
 * Converts the web sign-in messages to and from JSON: the intent body and the session hand-off
 * body are written, and the intent answer is read. Enum fields go out as their rawValue text, so
 * the service sees "google" or "studio_owner" rather than numbers.
 */
#include "foundation/api/MacOAuthFlow.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject OAuthIntentRequest::toJson() const
{
    return {{QStringLiteral("kind"), kind},
            {QStringLiteral("provider"), rawValue(provider)},
            {QStringLiteral("mode"), mode},
            {QStringLiteral("role"), rawValue(role)},
            {QStringLiteral("nativeTarget"), nativeTarget}};
}

// Reading goes through JSONFields, labelled with the record's type name; only "state" is taken.
OAuthIntentResponse OAuthIntentResponse::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("OAuthIntentResponse"));
    return {fields.string(QStringLiteral("state"))};
}

QJsonObject MacOAuthSessionRequest::toJson() const
{
    QJsonObject object{{QStringLiteral("access_token"), accessToken},
                       {QStringLiteral("refresh_token"), refreshToken},
                       {QStringLiteral("auth_state"), authState}};
    // Only provider_refresh_token goes through putOptional; the three other keys are written every
    // time, even when their text is empty.
    JSONValue::putOptional(object, QStringLiteral("provider_refresh_token"), providerRefreshToken);
    return object;
}

} // namespace velbrook

/*
 * Writes the intent body: kind, mode and nativeTarget pass through as given, while provider and
 * role become their rawValue text such as "apple" or "engineer".
 */
#include "foundation/api/OAuthIntentRequest.h"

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

} // namespace velbrook

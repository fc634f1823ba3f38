/*
 * Reads the intent answer, keeping only the service's "state" text; other keys in the object are
 * not read.
 */
#include "foundation/api/OAuthIntentResponse.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

OAuthIntentResponse OAuthIntentResponse::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("OAuthIntentResponse"));
    return {fields.string(QStringLiteral("state"))};
}

} // namespace velbrook

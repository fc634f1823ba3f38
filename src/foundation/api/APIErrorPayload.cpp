/*
 * Converts the service's error body to and from JSON; both fields are optional, written through
 * putOptional and read as optional strings, so the payload may carry either, both or neither.
 */
#include "foundation/api/APIErrorPayload.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject APIErrorPayload::toJson() const
{
    QJsonObject object;
    JSONValue::putOptional(object, QStringLiteral("error"), error);
    JSONValue::putOptional(object, QStringLiteral("code"), code);
    return object;
}

APIErrorPayload APIErrorPayload::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("APIErrorPayload"));
    return {fields.optionalString(QStringLiteral("error")), fields.optionalString(QStringLiteral("code"))};
}

} // namespace velbrook

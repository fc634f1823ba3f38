/*
 * Converts the Studio roster answer to and from JSON: the owned Studio as a nested object and its
 * Engineers as an array, each through its own type's conversion.
 */
#include "foundation/api/StudioRosterResponse.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject StudioRosterResponse::toJson() const
{
    return {{QStringLiteral("studio"), studio.toJson()},
            {QStringLiteral("engineers"), JSONValue::array(engineers)}};
}

StudioRosterResponse StudioRosterResponse::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("StudioRosterResponse"));
    // Braces follow member order, studio then engineers.
    return {fields.record<OwnedStudio>(QStringLiteral("studio")),
            fields.list<EngineerIdentity>(QStringLiteral("engineers"))};
}

} // namespace velbrook

#include "foundation/state/EngineerIdentity.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject EngineerIdentity::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("studioId"), studioId},
                       {QStringLiteral("studioName"), studioName},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("role"), role}};
    JSONValue::putOptional(object, QStringLiteral("photoUrl"), photoUrl);
    return object;
}

EngineerIdentity EngineerIdentity::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("EngineerIdentity"));
    return {fields.integer(QStringLiteral("id")),        fields.integer(QStringLiteral("studioId")),
            fields.string(QStringLiteral("studioName")), fields.string(QStringLiteral("name")),
            fields.string(QStringLiteral("role")),       fields.optionalUrl(QStringLiteral("photoUrl"))};
}

} // namespace velbrook

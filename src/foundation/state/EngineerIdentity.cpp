/*
 * Gives one Engineer profile two JSON forms. toJson builds the service's object, writeJson streams
 * the state file's form, and fromJson reads either object kind back. In every form, photoUrl is
 * the only optional field.
 */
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
    // photoUrl is added only when set, while the other five keys are always present.
    JSONValue::putOptional(object, QStringLiteral("photoUrl"), photoUrl);
    return object;
}

void EngineerIdentity::writeJson(JSONTextWriter &writer) const
{
    // Keys go out in alphabetical order, matching the other state-file writers.
    writer.beginObject("EngineerIdentity");
    writer.integer("id", id);
    writer.string("name", name);
    writer.url("photoUrl", photoUrl);
    writer.string("role", role);
    writer.integer("studioId", studioId);
    writer.string("studioName", studioName);
    writer.endObject();
}

template <typename Object>
EngineerIdentity EngineerIdentity::fromJson(const Object &object)
{
    const BasicJSONFields<Object> fields(object, QStringLiteral("EngineerIdentity"));
    // The brace order follows the member declaration order (id, studioId, studioName, name, role,
    // photoUrl), not the alphabetical order of writeJson.
    return {fields.integer(QStringLiteral("id")),        fields.integer(QStringLiteral("studioId")),
            fields.string(QStringLiteral("studioName")), fields.string(QStringLiteral("name")),
            fields.string(QStringLiteral("role")),       fields.optionalUrl(QStringLiteral("photoUrl"))};
}

template EngineerIdentity EngineerIdentity::fromJson(const QJsonObject &);
template EngineerIdentity EngineerIdentity::fromJson(const JSONTape::Object &);

} // namespace velbrook

/*
 * Codes an owned Studio, which is only an integer id and a name, as the service's JSON object, as
 * the state file's streamed form, and from either object kind.
 */
#include "foundation/state/OwnedStudio.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject OwnedStudio::toJson() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

void OwnedStudio::writeJson(JSONTextWriter &writer) const
{
    writer.beginObject("OwnedStudio");
    writer.integer("id", id);
    writer.string("name", name);
    writer.endObject();
}

template <typename Object>
OwnedStudio OwnedStudio::fromJson(const Object &object)
{
    const BasicJSONFields<Object> fields(object, QStringLiteral("OwnedStudio"));
    // Both keys are required, since neither field has an optional form.
    return {fields.integer(QStringLiteral("id")), fields.string(QStringLiteral("name"))};
}

template OwnedStudio OwnedStudio::fromJson(const QJsonObject &);
template OwnedStudio OwnedStudio::fromJson(const JSONTape::Object &);

} // namespace velbrook

#include "foundation/state/OwnedStudio.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject OwnedStudio::toJson() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

OwnedStudio OwnedStudio::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("OwnedStudio"));
    return {fields.integer(QStringLiteral("id")), fields.string(QStringLiteral("name"))};
}

} // namespace velbrook

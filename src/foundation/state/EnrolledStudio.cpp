#include "foundation/state/EnrolledStudio.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject EnrolledStudio::toJson() const
{
    return {{QStringLiteral("studio"), studio.toJson()},
            {QStringLiteral("ownerAccountID"), ownerAccountID},
            {QStringLiteral("roster"), JSONValue::array(roster)},
            {QStringLiteral("enrolledAt"), JSONValue::timestamp(enrolledAt)}};
}

EnrolledStudio EnrolledStudio::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("EnrolledStudio"));
    return {fields.record<OwnedStudio>(QStringLiteral("studio")), fields.string(QStringLiteral("ownerAccountID")),
            fields.list<EngineerIdentity>(QStringLiteral("roster")),
            fields.timestamp(QStringLiteral("enrolledAt"))};
}

} // namespace velbrook

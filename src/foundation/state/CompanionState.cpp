#include "foundation/state/CompanionState.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

const CompanionState &CompanionState::empty()
{
    static const CompanionState state;
    return state;
}

QJsonObject CompanionState::toJson() const
{
    QJsonObject object{{QStringLiteral("version"), version},
                       {QStringLiteral("accounts"), JSONValue::array(accounts)},
                       {QStringLiteral("jobs"), JSONValue::array(jobs)}};
    JSONValue::putOptional(object, QStringLiteral("activeAccountID"), activeAccountID);
    JSONValue::putOptional(object, QStringLiteral("enrolledStudio"), enrolledStudio);
    return object;
}

CompanionState CompanionState::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("CompanionState"));
    return {fields.integer(QStringLiteral("version")), fields.list<StoredAccount>(QStringLiteral("accounts")),
            fields.optionalString(QStringLiteral("activeAccountID")),
            fields.optionalRecord<EnrolledStudio>(QStringLiteral("enrolledStudio")),
            fields.list<UploadJob>(QStringLiteral("jobs"))};
}

} // namespace velbrook

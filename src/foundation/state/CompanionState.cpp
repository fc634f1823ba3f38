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
    CompanionState state{fields.integer(QStringLiteral("version")),
                         fields.list<StoredAccount>(QStringLiteral("accounts")),
                         fields.optionalString(QStringLiteral("activeAccountID")),
                         fields.optionalRecord<EnrolledStudio>(QStringLiteral("enrolledStudio")),
                         fields.list<UploadJob>(QStringLiteral("jobs"))};
    // Jobs are found by their id alone: a second one would never be delivered or removed.
    if (!JSONValue::haveUniqueIDs(state.jobs)) {
        fields.fail(QStringLiteral("jobs"), QStringLiteral("two jobs with one id"));
    }
    return state;
}

} // namespace velbrook

/*
 * Converts the Auth service's user to and from JSON: "id" is always written and required on
 * reading, while "email" is written only when set and read as optional.
 */
#include "foundation/keychain/SupabaseAuthUser.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject SupabaseAuthUser::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id}};
    JSONValue::putOptional(object, QStringLiteral("email"), email);
    return object;
}

SupabaseAuthUser SupabaseAuthUser::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("SupabaseAuthUser"));
    return {fields.string(QStringLiteral("id")), fields.optionalString(QStringLiteral("email"))};
}

} // namespace velbrook

/*
 * Encodes, decodes and hashes the signed-in user. Three strings are always written, while the
 * avatar is optional in both directions, and the hash is kept consistent with the defaulted
 * equality.
 */
#include "foundation/api/CompanionUser.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject CompanionUser::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("displayName"), displayName}};
    // Only the avatar goes through putOptional; the three strings are written even when empty.
    JSONValue::putOptional(object, QStringLiteral("avatarUrl"), avatarUrl);
    return object;
}

CompanionUser CompanionUser::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("CompanionUser"));
    return {fields.string(QStringLiteral("id")), fields.string(QStringLiteral("email")),
            fields.string(QStringLiteral("displayName")), fields.optionalUrl(QStringLiteral("avatarUrl"))};
}

// Every field that the defaulted operator== compares feeds the hash, so equal users hash equally.
size_t qHash(const CompanionUser &user, size_t seed)
{
    // An absent and a present avatar hash apart even when the present one is empty.
    return qHashMulti(seed, user.id, user.email, user.displayName, int(user.avatarUrl.has_value()),
                      user.avatarUrl.value_or(QUrl()));
}

} // namespace velbrook

#include "foundation/api/CompanionAccountResponse.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QJsonObject CompanionUser::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("displayName"), displayName}};
    JSONValue::putOptional(object, QStringLiteral("avatarUrl"), avatarUrl);
    return object;
}

CompanionUser CompanionUser::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("CompanionUser"));
    return {fields.string(QStringLiteral("id")), fields.string(QStringLiteral("email")),
            fields.string(QStringLiteral("displayName")), fields.optionalUrl(QStringLiteral("avatarUrl"))};
}

size_t qHash(const CompanionUser &user, size_t seed)
{
    // An absent and a present avatar hash apart even when the present one is empty.
    return qHashMulti(seed, user.id, user.email, user.displayName, int(user.avatarUrl.has_value()),
                      user.avatarUrl.value_or(QUrl()));
}

QJsonObject CompanionAccountResponse::toJson() const
{
    return {{QStringLiteral("user"), user.toJson()},
            {QStringLiteral("engineers"), JSONValue::array(engineers)},
            {QStringLiteral("ownedStudios"), JSONValue::array(ownedStudios)},
            {QStringLiteral("canUploadSessionFiles"), canUploadSessionFiles},
            {QStringLiteral("canEnrollSharedStudioMac"), canEnrollSharedStudioMac}};
}

CompanionAccountResponse CompanionAccountResponse::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("CompanionAccountResponse"));
    return {fields.record<CompanionUser>(QStringLiteral("user")),
            fields.list<EngineerIdentity>(QStringLiteral("engineers")),
            fields.list<OwnedStudio>(QStringLiteral("ownedStudios")),
            fields.boolean(QStringLiteral("canUploadSessionFiles")),
            fields.boolean(QStringLiteral("canEnrollSharedStudioMac"))};
}

} // namespace velbrook

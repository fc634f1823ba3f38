#include "foundation/state/StoredAccount.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QString rawValue(StoredAccountKind kind)
{
    return kind == StoredAccountKind::engineer ? QStringLiteral("engineer") : QStringLiteral("studioOwner");
}

QString rawValue(AccountSignInMethod method)
{
    switch (method) {
    case AccountSignInMethod::password:
        return QStringLiteral("password");
    case AccountSignInMethod::google:
        return QStringLiteral("google");
    case AccountSignInMethod::apple:
        return QStringLiteral("apple");
    }
    return {};
}

std::optional<StoredAccountKind> storedAccountKindFromRaw(const QString &raw)
{
    if (raw == u"engineer") {
        return StoredAccountKind::engineer;
    }
    if (raw == u"studioOwner") {
        return StoredAccountKind::studioOwner;
    }
    return std::nullopt;
}

std::optional<AccountSignInMethod> accountSignInMethodFromRaw(const QString &raw)
{
    for (auto method : {AccountSignInMethod::password, AccountSignInMethod::google, AccountSignInMethod::apple}) {
        if (raw == rawValue(method)) {
            return method;
        }
    }
    return std::nullopt;
}

bool StoredAccount::requiresInteractiveUnlock(const QDateTime &now) const
{
    if (needsReauthentication.value_or(false)) {
        return true;
    }
    if (!requiresPasswordOnSwitch) {
        return false;
    }
    std::optional<QDateTime> expiry = interactiveUnlockExpiresAt;
    if (!expiry && lastAuthenticatedAt) {
        expiry = lastAuthenticatedAt->addSecs(unlockWindowSeconds);
    }
    return !expiry || *expiry <= now;
}

QDateTime StoredAccount::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

QJsonObject StoredAccount::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("displayName"), displayName},
                       {QStringLiteral("engineers"), JSONValue::array(engineers)},
                       {QStringLiteral("ownedStudios"), JSONValue::array(ownedStudios)},
                       {QStringLiteral("kind"), rawValue(kind)},
                       {QStringLiteral("requiresPasswordOnSwitch"), requiresPasswordOnSwitch},
                       {QStringLiteral("addedAt"), JSONValue::timestamp(addedAt)}};
    JSONValue::putOptional(object, QStringLiteral("avatarUrl"), avatarUrl);
    if (signInMethod) {
        object.insert(QStringLiteral("signInMethod"), rawValue(*signInMethod));
    }
    JSONValue::putOptional(object, QStringLiteral("lastAuthenticatedAt"), lastAuthenticatedAt);
    JSONValue::putOptional(object, QStringLiteral("interactiveUnlockExpiresAt"), interactiveUnlockExpiresAt);
    JSONValue::putOptional(object, QStringLiteral("needsReauthentication"), needsReauthentication);
    return object;
}

StoredAccount StoredAccount::fromJson(const QJsonObject &object)
{
    const JSONFields fields(object, QStringLiteral("StoredAccount"));
    StoredAccount account;
    account.id = fields.string(QStringLiteral("id"));
    account.email = fields.string(QStringLiteral("email"));
    account.displayName = fields.string(QStringLiteral("displayName"));
    account.avatarUrl = fields.optionalUrl(QStringLiteral("avatarUrl"));
    account.engineers = fields.list<EngineerIdentity>(QStringLiteral("engineers"));
    account.ownedStudios = fields.list<OwnedStudio>(QStringLiteral("ownedStudios"));
    account.kind = fields.enumeration<StoredAccountKind>(QStringLiteral("kind"), storedAccountKindFromRaw);
    account.requiresPasswordOnSwitch = fields.boolean(QStringLiteral("requiresPasswordOnSwitch"));
    account.signInMethod =
        fields.optionalEnumeration<AccountSignInMethod>(QStringLiteral("signInMethod"), accountSignInMethodFromRaw);
    account.lastAuthenticatedAt = fields.optionalTimestamp(QStringLiteral("lastAuthenticatedAt"));
    account.interactiveUnlockExpiresAt = fields.optionalTimestamp(QStringLiteral("interactiveUnlockExpiresAt"));
    account.needsReauthentication = fields.optionalBoolean(QStringLiteral("needsReauthentication"));
    account.addedAt = fields.timestamp(QStringLiteral("addedAt"));
    return account;
}

} // namespace velbrook

/*
 * Codes a stored account for the state file and decides when switching to it needs an interactive
 * unlock. Enum values are written as fixed strings and read back through the FromRaw lookups,
 * which return nullopt for unknown text. writeJson emits keys alphabetically and leaves out
 * signInMethod when it is unset. fromJson reads every field, treating the avatar, sign-in method,
 * both unlock timestamps and the reauthentication flag as optional.
 */
#include "foundation/state/StoredAccount.h"

#include "foundation/base/JSONCoding.h"

namespace velbrook {

QString rawValue(StoredAccountKind kind)
{
    // Any kind other than engineer is written as studioOwner.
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
    // Reached only for a value outside the three named cases, and the empty string it returns
    // matches no lookup.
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
    // The lookup compares against rawValue, so reading and writing share one spelling per method.
    for (auto method : {AccountSignInMethod::password, AccountSignInMethod::google, AccountSignInMethod::apple}) {
        if (raw == rawValue(method)) {
            return method;
        }
    }
    return std::nullopt;
}

// A pending reauthentication always needs an unlock. Otherwise, with password-on-switch off, no
// unlock is needed. With it on, an explicit expiry is used first; failing that, the last
// authentication time plus unlockWindowSeconds; with neither, an unlock is needed. For example,
// with a 300-second window, a sign-in at 10:00 and now at 10:05, the expiry equals now and the <=
// counts it as expired.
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
    // Midnight UTC on 1 January of year 1.
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

void StoredAccount::writeJson(JSONTextWriter &writer) const
{
    writer.beginObject("StoredAccount");
    writer.timestamp("addedAt", addedAt);
    writer.url("avatarUrl", avatarUrl);
    writer.string("displayName", displayName);
    writer.string("email", email);
    writer.list("engineers", engineers);
    writer.string("id", id);
    writer.timestamp("interactiveUnlockExpiresAt", interactiveUnlockExpiresAt);
    writer.enumeration("kind", rawValue(kind));
    writer.timestamp("lastAuthenticatedAt", lastAuthenticatedAt);
    writer.boolean("needsReauthentication", needsReauthentication);
    writer.list("ownedStudios", ownedStudios);
    writer.boolean("requiresPasswordOnSwitch", requiresPasswordOnSwitch);
    // The key is left out entirely when signInMethod is unset, while the other optional fields are
    // handed to the writer as optionals.
    if (signInMethod) {
        writer.enumeration("signInMethod", rawValue(*signInMethod));
    }
    writer.endObject();
}

template <typename Object>
StoredAccount StoredAccount::fromJson(const Object &object)
{
    const BasicJSONFields<Object> fields(object, QStringLiteral("StoredAccount"));
    StoredAccount account;
    account.id = fields.string(QStringLiteral("id"));
    account.email = fields.string(QStringLiteral("email"));
    account.displayName = fields.string(QStringLiteral("displayName"));
    account.avatarUrl = fields.optionalUrl(QStringLiteral("avatarUrl"));
    account.engineers = fields.template list<EngineerIdentity>(QStringLiteral("engineers"));
    account.ownedStudios = fields.template list<OwnedStudio>(QStringLiteral("ownedStudios"));
    account.kind = fields.template enumeration<StoredAccountKind>(QStringLiteral("kind"), storedAccountKindFromRaw);
    account.requiresPasswordOnSwitch = fields.boolean(QStringLiteral("requiresPasswordOnSwitch"));
    account.signInMethod =
        fields.template optionalEnumeration<AccountSignInMethod>(QStringLiteral("signInMethod"), accountSignInMethodFromRaw);
    account.lastAuthenticatedAt = fields.optionalTimestamp(QStringLiteral("lastAuthenticatedAt"));
    account.interactiveUnlockExpiresAt = fields.optionalTimestamp(QStringLiteral("interactiveUnlockExpiresAt"));
    account.needsReauthentication = fields.optionalBoolean(QStringLiteral("needsReauthentication"));
    // addedAt uses the required timestamp read, unlike the two optional timestamps above.
    account.addedAt = fields.timestamp(QStringLiteral("addedAt"));
    return account;
}

template StoredAccount StoredAccount::fromJson(const QJsonObject &);
template StoredAccount StoredAccount::fromJson(const JSONTape::Object &);

} // namespace velbrook

#pragma once

#include "foundation/base/JSONTextWriter.h"
#include "foundation/state/EngineerIdentity.h"
#include "foundation/state/OwnedStudio.h"

#include <QDateTime>
#include <QList>

namespace velbrook {

enum class StoredAccountKind { engineer, studioOwner };
enum class AccountSignInMethod { password, google, apple };

QString rawValue(StoredAccountKind kind);
QString rawValue(AccountSignInMethod method);
std::optional<StoredAccountKind> storedAccountKindFromRaw(const QString &raw);
std::optional<AccountSignInMethod> accountSignInMethodFromRaw(const QString &raw);

// An account signed in on this computer.
struct StoredAccount {
    // How long a sign-in, unlock or extension keeps a protected account open.
    static constexpr qint64 unlockWindowSeconds = 300;

    QString id;
    QString email;
    QString displayName;
    std::optional<QUrl> avatarUrl;
    QList<EngineerIdentity> engineers;
    QList<OwnedStudio> ownedStudios;
    StoredAccountKind kind = StoredAccountKind::engineer;
    bool requiresPasswordOnSwitch = false;
    std::optional<AccountSignInMethod> signInMethod;
    std::optional<QDateTime> lastAuthenticatedAt;
    std::optional<QDateTime> interactiveUnlockExpiresAt;
    std::optional<bool> needsReauthentication;
    QDateTime addedAt;

    bool operator==(const StoredAccount &) const = default;

    // The one test of whether the account is locked at `now`.
    bool requiresInteractiveUnlock(const QDateTime &now) const;

    // The expiry written when protected accounts are locked.
    static QDateTime distantPast();

    // The state file's form; refuses what would not read back (see JSONTextWriter).
    void writeJson(JSONTextWriter &writer) const;
    // From a QJsonObject or a JSONTape::Object.
    template <typename Object>
    static StoredAccount fromJson(const Object &object);
};

} // namespace velbrook

#pragma once

#include "foundation/base/Clock.h"
#include "foundation/keychain/SupabaseAuthUser.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace velbrook {

// An account's credentials for the Auth service: what a token grant returns and
// what the keychain holds for the account.
//
// The expiry travels as a plain number of seconds since 1970 under "expires_at",
// never as an ISO-8601 text. A grant may give "expires_in" instead, which is only
// ever read: absent means 3600 seconds, and anything below 60 is raised to 60.
struct AuthTokenBundle {
    static constexpr double defaultLifetimeSeconds = 3600;
    static constexpr double minimumLifetimeSeconds = 60;

    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt; // UTC, millisecond precision
    SupabaseAuthUser user;

    bool operator==(const AuthTokenBundle &) const = default;

    // Writes "access_token", "refresh_token", "expires_at" and "user", nothing else.
    QJsonObject toJson() const;
    // The bytes stored in the keychain: the shared encoder's compact, sorted form.
    QByteArray encoded() const;

    // `clock` gives "now" for an expiry taken from "expires_in".
    static AuthTokenBundle fromJson(const QJsonObject &object, const Clock &clock = Clock::system());
    static AuthTokenBundle decode(const QByteArray &bytes, const Clock &clock = Clock::system());
};

} // namespace velbrook

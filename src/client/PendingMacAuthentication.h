#pragma once

#include "client/MacAuthenticationContext.h"
#include "foundation/keychain/AuthTokenBundle.h"

#include <QDateTime>

namespace velbrook {

// The one open two-factor challenge of a client; memory only.
struct PendingMacAuthentication {
    static constexpr qint64 lifetimeSeconds = 300;

    AuthTokenBundle token;
    MacAuthenticationContext context;
    QString factorID;
    QString challengeID;
    QDateTime expiresAt;

    bool operator==(const PendingMacAuthentication &) const = default;
};

} // namespace velbrook

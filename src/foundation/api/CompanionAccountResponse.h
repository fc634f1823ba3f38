#pragma once

#include "foundation/state/EngineerIdentity.h"

#include <QHashFunctions>
#include <QList>

namespace velbrook {

// The signed-in account's user as the service describes it.
struct CompanionUser {
    QString id;
    QString email;
    QString displayName;
    std::optional<QUrl> avatarUrl;

    bool operator==(const CompanionUser &) const = default;

    QJsonObject toJson() const;
    static CompanionUser fromJson(const QJsonObject &object);
};

size_t qHash(const CompanionUser &user, size_t seed = 0);

// Answer of the account call and of the web sign-in session call.
struct CompanionAccountResponse {
    CompanionUser user;
    QList<EngineerIdentity> engineers;
    QList<OwnedStudio> ownedStudios;
    bool canUploadSessionFiles = false;
    bool canEnrollSharedStudioMac = false;

    QJsonObject toJson() const;
    static CompanionAccountResponse fromJson(const QJsonObject &object);
};

} // namespace velbrook

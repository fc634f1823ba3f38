#pragma once

#include "foundation/api/CompanionUser.h"
#include "foundation/state/EngineerIdentity.h"
#include "foundation/state/OwnedStudio.h"

#include <QList>

namespace velbrook {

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

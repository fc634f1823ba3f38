#pragma once

#include "foundation/state/EngineerIdentity.h"
#include "foundation/state/OwnedStudio.h"

#include <QList>

namespace velbrook {

// Answer of the Studio roster request: the Studio and its Engineers.
struct StudioRosterResponse {
    OwnedStudio studio;
    QList<EngineerIdentity> engineers;

    QJsonObject toJson() const;
    static StudioRosterResponse fromJson(const QJsonObject &object);
};

} // namespace velbrook

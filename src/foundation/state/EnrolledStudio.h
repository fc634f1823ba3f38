#pragma once

#include "foundation/base/JSONTextWriter.h"
#include "foundation/state/EngineerIdentity.h"
#include "foundation/state/OwnedStudio.h"

#include <QDateTime>
#include <QList>

namespace velbrook {

// The enrolment of this computer as a shared Studio computer.
struct EnrolledStudio {
    OwnedStudio studio;
    QString ownerAccountID;
    QList<EngineerIdentity> roster;
    QDateTime enrolledAt;

    bool operator==(const EnrolledStudio &) const = default;

    // The state file's form; refuses what would not read back (see JSONTextWriter).
    void writeJson(JSONTextWriter &writer) const;
    // From a QJsonObject or a JSONTape::Object.
    template <typename Object>
    static EnrolledStudio fromJson(const Object &object);
};

} // namespace velbrook

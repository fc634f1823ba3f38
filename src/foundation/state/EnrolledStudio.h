#pragma once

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

    QJsonObject toJson() const;
    static EnrolledStudio fromJson(const QJsonObject &object);
};

} // namespace velbrook

#pragma once

#include "foundation/api/EligibleSession.h"

#include <QJsonObject>
#include <QList>

namespace velbrook {

// Answer of the session list request.
struct EligibleSessionsResponse {
    QList<EligibleSession> sessions;

    QJsonObject toJson() const;
    static EligibleSessionsResponse fromJson(const QJsonObject &object);
};

} // namespace velbrook

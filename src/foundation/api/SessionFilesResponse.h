#pragma once

#include "foundation/api/EligibleSession.h"
#include "foundation/api/SessionFile.h"
#include "foundation/api/SessionPrepItem.h"

#include <QList>

namespace velbrook {

// Body of the session-files endpoint: the session, its delivered files and its prep.
struct SessionFilesResponse {
    EligibleSession session;
    QList<SessionFile> files;
    // ISO 8601 text, parsed only for display.
    QString checkedAt;
    // Absent is not the same as an empty list.
    std::optional<QList<SessionPrepItem>> prep;

    bool operator==(const SessionFilesResponse &) const = default;

    QJsonObject toJson() const;
    static SessionFilesResponse fromJson(const QJsonObject &object);
};

} // namespace velbrook

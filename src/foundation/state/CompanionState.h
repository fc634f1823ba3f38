#pragma once

#include "foundation/base/JSONTextWriter.h"
#include "foundation/state/EnrolledStudio.h"
#include "foundation/state/StoredAccount.h"
#include "foundation/state/UploadJob.h"

namespace velbrook {

// The root of the shared state file "companion-state.json".
struct CompanionState {
    // The format this build reads and writes.
    static constexpr qint64 currentVersion = 1;

    qint64 version = currentVersion;
    QList<StoredAccount> accounts;
    std::optional<QString> activeAccountID;
    std::optional<EnrolledStudio> enrolledStudio;
    QList<UploadJob> jobs;

    bool operator==(const CompanionState &) const = default;

    static const CompanionState &empty();

    // The state file's form; refuses what would not read back (see JSONTextWriter).
    void writeJson(JSONTextWriter &writer) const;
    // From a QJsonObject or a JSONTape::Object.
    template <typename Object>
    static CompanionState fromJson(const Object &object);
};

} // namespace velbrook

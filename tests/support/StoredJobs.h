#pragma once

#include "foundation/store/SharedStore.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace velbrook::test {

// The job as the state file holds it now.
inline std::optional<UploadJob> storedJob(const SharedStore &store, const QUuid &id)
{
    for (const UploadJob &job : store.loadState().jobs) {
        if (job.id == id) {
            return job;
        }
    }
    return std::nullopt;
}

// A share tool's hand-off that an app took.
inline QCoro::Task<bool> appOpened()
{
    co_return true;
}

} // namespace velbrook::test

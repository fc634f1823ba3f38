#pragma once

#include "foundation/base/CancellationToken.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace velbrook {

// What the model needs of the upload processor: one pass over the shared queue.
class UploadQueueRunner {
public:
    virtual ~UploadQueueRunner() = default;

    // Works through the waiting jobs of every account and returns when the pass is over
    // (at once when a pass is already running). Never throws.
    virtual QCoro::Task<> processQueue(std::shared_ptr<CancellationToken> cancellation) = 0;
};

} // namespace velbrook

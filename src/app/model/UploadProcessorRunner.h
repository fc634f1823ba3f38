#pragma once

#include "app/model/UploadQueueRunner.h"

namespace velbrook {

class UploadProcessor;

// The model's passes run by the app's upload processor.
class UploadProcessorRunner final : public UploadQueueRunner {
public:
    // `processor` must outlive this object.
    explicit UploadProcessorRunner(UploadProcessor &processor) : m_processor(processor) {}

    QCoro::Task<> processQueue(std::shared_ptr<CancellationToken> cancellation) override;

private:
    UploadProcessor &m_processor;
};

} // namespace velbrook

/*
 * Hands each pass to the app's UploadProcessor with the cancellation token unchanged.
 */
#include "app/model/UploadProcessorRunner.h"

#include "upload/UploadProcessor.h"

namespace velbrook {

QCoro::Task<> UploadProcessorRunner::processQueue(std::shared_ptr<CancellationToken> cancellation)
{
    co_await m_processor.processQueue(std::move(cancellation));
}

} // namespace velbrook

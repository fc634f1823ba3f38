#pragma once

#include "foundation/api/SessionPrepItem.h"
#include "foundation/base/CancellationToken.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>

namespace velbrook {

// What the session files screen saves a prep file with.
class SessionPrepDownloading {
public:
    virtual ~SessionPrepDownloading() = default;

    // Writes the item's bytes to `destination` (a local file), replacing what is there
    // only once the whole file has arrived. Throws what the service client throws;
    // stops with an error soon after `cancellation` is cancelled.
    virtual QCoro::Task<> downloadPrepFile(SessionPrepItem item, QString accountID, qint64 bookingID,
                                           QUrl destination,
                                           std::shared_ptr<CancellationToken> cancellation) = 0;
};

} // namespace velbrook

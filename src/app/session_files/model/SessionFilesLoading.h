#pragma once

#include "foundation/api/SessionFilesResponse.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace velbrook {

// Where the file browser gets a session's files and prep from. The browser never names
// the service client, so tests can hold an answer back and release it when they choose.
class SessionFilesLoading {
public:
    virtual ~SessionFilesLoading() = default;

    // Throws what the service client throws (VelbrookError, MacSessionExpired, ...).
    virtual QCoro::Task<SessionFilesResponse> sessionFiles(QString accountID, qint64 bookingID) = 0;
};

} // namespace velbrook

#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace velbrook {

// What the file browser deletes a delivered file with.
class SessionFilesDeleting {
public:
    virtual ~SessionFilesDeleting() = default;

    // Throws what the service client throws; returning means the service removed the file.
    virtual QCoro::Task<> deleteSessionFile(QString accountID, qint64 bookingID, QString fileID) = 0;
};

} // namespace velbrook

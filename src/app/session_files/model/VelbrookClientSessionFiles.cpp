/*
 * Serves the session files screen's loading, deleting, preview-link and prep-download interfaces
 * by forwarding each call to the same-named call of the one service client it holds, moving every
 * argument on. Nothing is awaited here, so each caller gets the client's own task back.
 */
#include "app/session_files/model/VelbrookClientSessionFiles.h"

#include "client/VelbrookClient.h"

namespace velbrook {

// The client's tasks take their arguments by value, so handing them on needs no frame here.

QCoro::Task<SessionFilesResponse> VelbrookClientSessionFiles::sessionFiles(QString accountID,
                                                                           qint64 bookingID)
{
    return m_client.sessionFiles(std::move(accountID), bookingID);
}

QCoro::Task<> VelbrookClientSessionFiles::deleteSessionFile(QString accountID, qint64 bookingID,
                                                            QString fileID)
{
    return m_client.deleteSessionFile(std::move(accountID), bookingID, std::move(fileID));
}

QCoro::Task<SessionAudioPreviewLink> VelbrookClientSessionFiles::previewLink(QString accountID,
                                                                             qint64 bookingID, QString fileID)
{
    return m_client.previewLink(std::move(accountID), bookingID, std::move(fileID));
}

QCoro::Task<> VelbrookClientSessionFiles::downloadPrepFile(SessionPrepItem item, QString accountID,
                                                           qint64 bookingID, QUrl destination,
                                                           std::shared_ptr<CancellationToken> cancellation)
{
    // The cancellation token is moved on, so the client's task shares ownership of it with whoever
    // cancels.
    return m_client.downloadPrepFile(std::move(item), std::move(accountID), bookingID, std::move(destination),
                                     std::move(cancellation));
}

} // namespace velbrook

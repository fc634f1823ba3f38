#pragma once

#include "app/session_files/model/SessionAudioPreviewLoading.h"
#include "app/session_files/model/SessionFilesDeleting.h"
#include "app/session_files/model/SessionFilesLoading.h"
#include "app/session_files/model/SessionPrepDownloading.h"

namespace velbrook {

class VelbrookClient;

// The session files screen's four ways to the service, served by the service client, so
// the screen can hand one object to the browser, the preview and the prep download.
class VelbrookClientSessionFiles final : public SessionFilesLoading,
                                         public SessionFilesDeleting,
                                         public SessionAudioPreviewLoading,
                                         public SessionPrepDownloading {
public:
    // `client` must outlive this object and every operation started through it.
    explicit VelbrookClientSessionFiles(VelbrookClient &client) : m_client(client) {}

    QCoro::Task<SessionFilesResponse> sessionFiles(QString accountID, qint64 bookingID) override;
    QCoro::Task<> deleteSessionFile(QString accountID, qint64 bookingID, QString fileID) override;
    QCoro::Task<SessionAudioPreviewLink> previewLink(QString accountID, qint64 bookingID,
                                                     QString fileID) override;
    QCoro::Task<> downloadPrepFile(SessionPrepItem item, QString accountID, qint64 bookingID,
                                   QUrl destination,
                                   std::shared_ptr<CancellationToken> cancellation) override;

private:
    VelbrookClient &m_client;
};

} // namespace velbrook

#pragma once

#include "app/session_files/model/SessionAudioPreviewLoading.h"
#include "app/session_files/model/SessionFilesDeleting.h"
#include "app/session_files/model/SessionFilesLoading.h"

namespace velbrook {

class VelbrookClient;

// The session-file models' three sources served by the service client, so the screen can
// hand one object to the browser and the preview.
class VelbrookClientSessionFiles final : public SessionFilesLoading,
                                         public SessionFilesDeleting,
                                         public SessionAudioPreviewLoading {
public:
    // `client` must outlive this object and every operation started through it.
    explicit VelbrookClientSessionFiles(VelbrookClient &client) : m_client(client) {}

    QCoro::Task<SessionFilesResponse> sessionFiles(QString accountID, qint64 bookingID) override;
    QCoro::Task<> deleteSessionFile(QString accountID, qint64 bookingID, QString fileID) override;
    QCoro::Task<SessionAudioPreviewLink> previewLink(QString accountID, qint64 bookingID,
                                                     QString fileID) override;

private:
    VelbrookClient &m_client;
};

} // namespace velbrook

#pragma once

#include "foundation/api/SessionAudioPreviewLink.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace velbrook {

// Where the audio preview gets its short-lived links from.
class SessionAudioPreviewLoading {
public:
    virtual ~SessionAudioPreviewLoading() = default;

    // `fileID` is a delivered file's id or "prep:" and a prep item's id. The link comes
    // back unchecked: the preview checks it before the engine sees it.
    virtual QCoro::Task<SessionAudioPreviewLink> previewLink(QString accountID, qint64 bookingID,
                                                             QString fileID) = 0;
};

} // namespace velbrook

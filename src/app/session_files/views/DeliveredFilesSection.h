#pragma once

#include "app/session_files/views/AudioPreviewButton.h"
#include "foundation/api/SessionFile.h"
#include "foundation/api/SessionFilesResponse.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace velbrook {

class SessionAudioPreview;

// What was already delivered to the session: the heading with the time of the last check,
// the banner saying whether the artist can reach the files, and a row per file. Holds no
// state: the screen builds it anew from the browser's state.
class DeliveredFilesSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeliveredFilesSection)

public:
    struct Actions {
        std::function<AudioPreviewButton::Toggle(const SessionFile &)> toggle;
        std::function<void(const SessionFile &)> requestDeletion;
    };

    DeliveredFilesSection(const SessionFilesResponse &response, bool isLoading,
                          const std::optional<QString> &deletingFileID, SessionAudioPreview &preview,
                          const Actions &actions, QWidget *parent = nullptr);

    // "Refreshing…" while loading, else "Checked " and the time when checkedAt parses.
    static std::optional<QString> statusText(const QString &checkedAt, bool isLoading,
                                             const QLocale &locale = QLocale());
};

} // namespace velbrook

#pragma once

#include "app/session_files/views/AudioPreviewButton.h"
#include "foundation/api/SessionFile.h"

#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

namespace velbrook {

class AudioPreviewDetail;
class SessionAudioPreview;

// One delivered file: its name and details, who can reach it, its preview button or
// "Deleting…", and the menu with "Delete File…". Built afresh whenever the list changes;
// between builds it follows the preview alone, for the detail under the previewing file.
class SessionFileRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionFileRow)

public:
    // `preview` must outlive the row; `requestDeletion` only asks for the confirmation.
    SessionFileRow(const SessionFile &file, SessionAudioPreview &preview,
                   const std::optional<QString> &deletingFileID, AudioPreviewButton::Toggle toggle,
                   std::function<void()> requestDeletion, QWidget *parent = nullptr);

    const SessionFile &file() const { return m_file; }
    // "Uploaded " and the time, or nothing when uploadedAt does not parse.
    static std::optional<QString> uploadedText(const SessionFile &file, const QLocale &locale = QLocale());
    // The format, and " · " with the size when there is at least one byte.
    static QString detailText(const SessionFile &file, const QLocale &locale = QLocale());

private:
    void refreshDetail();

    SessionFile m_file;
    SessionAudioPreview &m_preview;
    AudioPreviewDetail *m_detail;
};

} // namespace velbrook

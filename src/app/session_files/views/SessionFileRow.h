#pragma once

#include "app/session_files/views/AudioPreviewButton.h"
#include "foundation/api/SessionFile.h"

#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace velbrook {

class AudioPreviewDetail;
class ClampedLabel;
class RowDivider;
class SessionAudioPreview;
class SymbolLabel;

// One delivered file: its name and details, who can reach it, its preview button or
// "Deleting…", and the menu with "Delete File…". Built once per file id and then told of
// the file's newer copies and of deletions, so a reload leaves its menu, focus and hover
// where they are; between those it follows the preview for the detail under the file.
class SessionFileRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionFileRow)

public:
    struct Actions {
        // Awaits the preview's toggle for this file.
        std::function<AudioPreviewButton::Toggle(const SessionFile &)> toggle;
        // Only asks for the confirmation.
        std::function<void(const SessionFile &)> requestDeletion;
    };

    // `preview` must outlive the row.
    SessionFileRow(const SessionFile &file, SessionAudioPreview &preview, Actions actions,
                   QWidget *parent = nullptr);

    const SessionFile &file() const { return m_file; }
    // The same file (same id) as the service last described it.
    void setFile(const SessionFile &file);
    // The file whose deletion runs, if any: this row shows "Deleting…", every row is off.
    void setDeletingFileID(const std::optional<QString> &fileID);
    void setDividerBelow(bool shown);

    // "Uploaded " and the time, or nothing when uploadedAt does not parse.
    static std::optional<QString> uploadedText(const SessionFile &file, const QLocale &locale = QLocale());
    // The format, and " · " with the size when there is at least one byte.
    static QString detailText(const SessionFile &file, const QLocale &locale = QLocale());

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void refreshDetail();
    void refreshMenuIcon();

    SessionFile m_file;
    SessionAudioPreview &m_preview;
    Actions m_actions;
    std::optional<QString> m_deletingFileID;

    SymbolLabel *m_icon;
    ClampedLabel *m_name;
    QLabel *m_detailLine;
    QLabel *m_uploaded;
    SymbolLabel *m_accessSymbol;
    QLabel *m_access;
    AudioPreviewDetail *m_detail;
    QWidget *m_deleting;
    QHBoxLayout *m_controls;
    AudioPreviewButton *m_previewButton = nullptr;
    QToolButton *m_menuButton;
    RowDivider *m_divider;
};

} // namespace velbrook

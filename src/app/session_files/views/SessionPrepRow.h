#pragma once

#include "app/session_files/views/AudioPreviewButton.h"
#include "foundation/api/SessionPrepItem.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace velbrook {

class AudioPreviewDetail;
class ClampedLabel;
class PrepDownloadButton;
class RowDivider;
class SessionAudioPreview;
class SymbolLabel;

// One item the artist shared: a link with its Open button when the link is safe to open,
// or a file with its preview and Download buttons. Built once per item id and then told
// of the item's newer copies and of the running download, so a reload leaves focus and
// hover where they are.
class SessionPrepRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionPrepRow)

public:
    struct Actions {
        // Awaits the preview's toggle for this item's preview id.
        std::function<AudioPreviewButton::Toggle(const SessionPrepItem &)> toggle;
        std::function<void(const SessionPrepItem &)> download;
        // Opens an artist's link in the browser.
        std::function<void(const QUrl &)> open;
    };

    // `preview` must outlive the row.
    SessionPrepRow(const SessionPrepItem &item, SessionAudioPreview &preview, Actions actions,
                   QWidget *parent = nullptr);

    const SessionPrepItem &item() const { return m_item; }
    // The same item (same id) as the service last described it.
    void setItem(const SessionPrepItem &item);
    // The item whose download runs, if any: its button spins, every Download is off.
    void setDownloadingPrepID(const std::optional<qint64> &prepID);
    void setDividerBelow(bool shown);

    // "link", "waveform" for a file that can be previewed, else "doc".
    static QString symbolName(const SessionPrepItem &item);
    // A link's source when it says more than the name; a file's format and size, always.
    static std::optional<QString> secondLine(const SessionPrepItem &item);
    // "Open YouTube" or "Open Link" for a link that is safe to open; none otherwise.
    static std::optional<QString> openTitle(const SessionPrepItem &item);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void refreshDetail();
    void refreshOpenIcon();
    void sizeOpenButton();

    SessionPrepItem m_item;
    SessionAudioPreview &m_preview;
    Actions m_actions;
    std::optional<qint64> m_downloadingPrepID;

    SymbolLabel *m_icon;
    ClampedLabel *m_name;
    QLabel *m_secondLine;
    AudioPreviewDetail *m_detail;
    QPushButton *m_open;
    AudioPreviewButton *m_previewButton;
    PrepDownloadButton *m_download;
    RowDivider *m_divider;
};

} // namespace velbrook

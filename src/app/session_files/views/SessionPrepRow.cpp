/*
 * Builds one row for a shared prep item and keeps it current: an icon, a name clamped to two
 * lines, an optional second line, the inline preview detail, and the Open, preview and Download
 * controls. The constructor lays the widgets out once. setItem and setDownloadingPrepID store new
 * state and rerun refresh, which recomputes the texts, visibilities and accessible names from
 * m_item and m_downloadingPrepID. The static helpers choose texts from the item alone. The detail
 * pane follows the shared SessionAudioPreview through its fileIDChanged signal.
 */
#include "app/session_files/views/SessionPrepRow.h"

#include "app/session_files/model/SessionAudioPreview.h"
#include "app/session_files/views/AudioPreviewDetail.h"
#include "app/session_files/views/PrepDownloadButton.h"
#include "app/session_files/views/RowDivider.h"
#include "ui_kit/ClampedLabel.h"
#include "ui_kit/Palette.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolIcon.h"
#include "ui_kit/SymbolLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velbrook {

QString SessionPrepRow::symbolName(const SessionPrepItem &item)
{
    // A link always gets the link symbol, whatever its canPreview says.
    if (item.kind == SessionPrepItem::Kind::link) {
        return QStringLiteral("link");
    }
    // Only a canPreview that compares equal to true gives the waveform; every other value falls to
    // the document symbol.
    return item.canPreview == true ? QStringLiteral("waveform") : QStringLiteral("doc");
}

std::optional<QString> SessionPrepRow::secondLine(const SessionPrepItem &item)
{
    // A file always has a second line, taken from detailText as it stands.
    if (item.kind == SessionPrepItem::Kind::file) {
        return item.detailText();
    }
    // The source must be present and differ from the name. A link named "YouTube" with source
    // "YouTube" shows only one line.
    if (item.source && *item.source != item.name) {
        return item.source;
    }
    return std::nullopt;
}

std::optional<QString> SessionPrepRow::openTitle(const SessionPrepItem &item)
{
    // Without an external URL there is no title, and refresh hides the Open button.
    if (!item.externalURL()) {
        return std::nullopt;
    }
    // Only an exact source of "YouTube" gets its own title; any other source, or none, gives "Open
    // Link".
    return item.source == QStringLiteral("YouTube") ? QStringLiteral("Open YouTube")
                                                    : QStringLiteral("Open Link");
}

SessionPrepRow::SessionPrepRow(const SessionPrepItem &item, SessionAudioPreview &preview, Actions actions,
                               QWidget *parent)
    : QWidget(parent), m_item(item), m_preview(preview), m_actions(std::move(actions)),
      m_icon(new SymbolLabel(QString(), PaletteColor::accent, 18)), m_name(new ClampedLabel(2)),
      m_secondLine(PlainText::label(QString(), TextStyle::callout, PaletteColor::secondaryText)),
      m_detail(new AudioPreviewDetail(preview, item.name)), m_open(new QPushButton),
      m_download(new PrepDownloadButton), m_divider(new RowDivider)
{
    // The outer column holds the padded row and then the divider, so the divider runs the full
    // width, outside the 16-pixel padding.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    outer->addLayout(row);
    outer->addWidget(m_divider);

    m_icon->setObjectName(QStringLiteral("prepIcon"));
    m_icon->setFixedSize(36, 40);
    row->addWidget(m_icon, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    m_name->setObjectName(QStringLiteral("prepName"));
    m_name->setFont(Typography::font(TextStyle::body, QFont::Medium));
    column->addWidget(m_name);
    m_secondLine->setObjectName(QStringLiteral("prepDetail"));
    column->addWidget(m_secondLine);
    column->addWidget(m_detail);
    row->addLayout(column, 1);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    m_open->setObjectName(QStringLiteral("openLink"));
    m_open->setAutoDefault(false);
    // The icon's tint is read from the palette at call time, so changeEvent calls this again on a
    // palette change.
    refreshOpenIcon();
    connect(m_open, &QPushButton::clicked, this, [this] {
        // The URL is read from m_item at click time, so an item replaced through setItem opens its
        // newest link.
        if (const std::optional<QUrl> url = m_item.externalURL()) {
            m_actions.open(*url);
        }
    });
    controls->addWidget(m_open, 0, Qt::AlignTop);
    // The row's key is the item id, so the preview id never changes; the toggle takes the
    // row's latest copy of the item.
    m_previewButton = new AudioPreviewButton(preview, item.previewFileID(), item.name,
                                             [this] { return m_actions.toggle(m_item)(); });
    controls->addWidget(m_previewButton, 0, Qt::AlignTop);
    // Like Open, this passes the row's current copy of the item, not the one it was built with.
    connect(m_download, &QPushButton::clicked, this, [this] { m_actions.download(m_item); });
    controls->addWidget(m_download, 0, Qt::AlignTop);
    row->addLayout(controls);

    // Another row starting a preview changes the shared file id, and this row then hides or shows
    // its detail pane.
    connect(&preview, &SessionAudioPreview::fileIDChanged, this, &SessionPrepRow::refreshDetail);
    // This must run after m_previewButton is assigned above, because refresh dereferences it.
    refresh();
}

void SessionPrepRow::setItem(const SessionPrepItem &item)
{
    // An equal copy skips the refresh, so repeated reloads with unchanged data leave the widgets
    // untouched.
    if (item == m_item) {
        return;
    }
    m_item = item;
    refresh();
}

void SessionPrepRow::setDownloadingPrepID(const std::optional<qint64> &prepID)
{
    // The same id as before leaves the buttons alone.
    if (prepID == m_downloadingPrepID) {
        return;
    }
    m_downloadingPrepID = prepID;
    refresh();
}

void SessionPrepRow::setDividerBelow(bool shown)
{
    m_divider->setVisible(shown);
}

void SessionPrepRow::refresh()
{
    const bool isFile = m_item.kind == SessionPrepItem::Kind::file;
    m_icon->setName(symbolName(m_item));
    m_name->setFullText(m_item.name);
    const std::optional<QString> second = secondLine(m_item);
    m_secondLine->setText(second.value_or(QString()));
    m_secondLine->setVisible(second.has_value());
    m_detail->setName(m_item.name);

    const std::optional<QString> open = openTitle(m_item);
    m_open->setVisible(open.has_value());
    m_open->setText(open.value_or(QString()));
    sizeOpenButton();
    // The tooltip is set even while the button is hidden, so it is already correct when a newer
    // item gains a URL.
    PlainText::setToolTip(*m_open, QStringLiteral("Open ") + m_item.name + QStringLiteral(" in your browser"));

    m_previewButton->setName(m_item.name);
    // Both conditions are needed. A link never shows a preview button, and neither does a file
    // whose canPreview is not true.
    m_previewButton->setVisible(isFile && m_item.canPreview == true);

    // An empty optional never equals the item id, so with no download running this is false.
    const bool downloadingThis = m_downloadingPrepID == m_item.id;
    m_download->setVisible(isFile);
    m_download->setDownloading(downloadingThis);
    // Any running download disables this row's Download button, including on the row whose button
    // spins.
    m_download->setEnabled(!m_downloadingPrepID.has_value());
    PlainText::setToolTip(*m_download, QStringLiteral("Save ") + m_item.name + QStringLiteral(" to your Mac"));
    m_download->setAccessibleName(
        (downloadingThis ? QStringLiteral("Downloading ") : QStringLiteral("Download ")) + m_item.name);
    setAccessibleName(m_item.name);
    // This runs last so the detail pane follows this item's current preview file id.
    refreshDetail();
}

void SessionPrepRow::refreshOpenIcon()
{
    m_open->setIcon(SymbolIcon::icon(QStringLiteral("arrow.up.right"),
                                     Palette::color(PaletteColor::primaryText, palette())));
}

void SessionPrepRow::sizeOpenButton()
{
    // As tall as the row's other buttons, with the same air beside its label.
    m_open->setMinimumSize(0, 0);
    const QSize hint = m_open->sizeHint();
    // A hint of 80×20 gives a minimum of 92×24. A hint taller than 24 keeps its own height.
    m_open->setMinimumSize(hint.width() + 12, std::max(hint.height(), 24));
}

void SessionPrepRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The icon depends on the palette, and the button's size hint depends on the font and style,
    // so each change redoes only the part it affects.
    if (event->type() == QEvent::PaletteChange) {
        refreshOpenIcon();
    } else if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        sizeOpenButton();
    }
}

void SessionPrepRow::refreshDetail()
{
    // The pane shows only while the shared preview is on this row's file.
    m_detail->setVisible(m_preview.fileID() == m_item.previewFileID());
}

} // namespace velbrook

/*
 * Builds a file row once and refreshes it in place. setFile() and setDeletingFileID() store their
 * value only when it changes and then call refresh(), which rewrites every label, the access line
 * and the enabled state of the controls from m_file and m_deletingFileID. The detail under the
 * file follows SessionAudioPreview::fileIDChanged through refreshDetail() on its own, and the menu
 * icon is redrawn on palette changes.
 */
#include "app/session_files/views/SessionFileRow.h"

#include "app/session_files/model/SessionAudioPreview.h"
#include "app/session_files/views/AudioPreviewDetail.h"
#include "app/session_files/views/RowDivider.h"
#include "foundation/base/ByteCountFormatter.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/base/LocaleDateTime.h"
#include "ui_kit/ActivitySpinner.h"
#include "ui_kit/ClampedLabel.h"
#include "ui_kit/PaletteTint.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolIcon.h"
#include "ui_kit/SymbolLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace velbrook {

namespace {

struct AccessLook {
    QString text;
    QString symbol;
    PaletteColor color;
};

// Maps the artist's access to its text, symbol and colour; "available" breaks out of the switch
// and, like any value the switch does not return for, gets the look after it.
AccessLook accessLook(SessionFile::ArtistAccess access)
{
    switch (access) {
    case SessionFile::ArtistAccess::waitingForPayment:
        return {QStringLiteral("Waiting for payment"), QStringLiteral("lock"), PaletteColor::warning};
    case SessionFile::ArtistAccess::artistNotLinked:
        return {QStringLiteral("Artist account not linked"),
                QStringLiteral("person.crop.circle.badge.questionmark"), PaletteColor::warning};
    case SessionFile::ArtistAccess::available:
        break;
    }
    return {QStringLiteral("Available to artist"), QStringLiteral("checkmark.circle"),
            PaletteColor::secondaryText};
}

} // namespace

// Yields nothing when uploadedAt is absent or fails to parse, so refresh() hides the line rather
// than showing it empty; fractional seconds are accepted.
std::optional<QString> SessionFileRow::uploadedText(const SessionFile &file, const QLocale &locale)
{
    if (!file.uploadedAt) {
        return std::nullopt;
    }
    const std::optional<QDateTime> time =
        JSONValue::parseTimestamp(*file.uploadedAt, JSONValue::Fraction::allowed);
    if (!time) {
        return std::nullopt;
    }
    return QStringLiteral("Uploaded ") +
           LocaleDateTime::format(*time, LocaleDateTime::Style::medium, LocaleDateTime::Style::brief, locale);
}

QString SessionFileRow::detailText(const SessionFile &file, const QLocale &locale)
{
    // A size of zero or below shows the format alone; one byte or more adds " · " and the size
    // formatted for the locale.
    if (file.size < 1) {
        return file.format;
    }
    return file.format + QStringLiteral(" · ") + ByteCountFormatter::fileString(file.size, locale);
}

SessionFileRow::SessionFileRow(const SessionFile &file, SessionAudioPreview &preview, Actions actions,
                               QWidget *parent)
    : QWidget(parent), m_file(file), m_preview(preview), m_actions(std::move(actions)),
      m_icon(new SymbolLabel(file.symbolName(), PaletteColor::accent, 18)),
      m_name(new ClampedLabel(2)),
      m_detailLine(PlainText::label(QString(), TextStyle::callout, PaletteColor::secondaryText)),
      m_uploaded(PlainText::label(QString(), TextStyle::caption, PaletteColor::secondaryText)),
      m_accessSymbol(new SymbolLabel(QString(), PaletteColor::secondaryText,
                                     Typography::pixelSize(TextStyle::caption) + 2)),
      m_access(PlainText::label(QString(), TextStyle::caption, PaletteColor::secondaryText)),
      m_detail(new AudioPreviewDetail(preview, file.name)), m_deleting(new QWidget),
      m_controls(new QHBoxLayout), m_menuButton(new QToolButton), m_divider(new RowDivider)
{
    // The outer column holds the padded row above its full-width divider and has no margins, so
    // the dividers of stacked rows meet.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    outer->addLayout(row);
    outer->addWidget(m_divider);

    // A fixed 36 × 40 box, so each row's text column starts at the same x whatever the symbol's
    // width.
    m_icon->setFixedSize(36, 40);
    row->addWidget(m_icon, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    m_name->setFont(Typography::font(TextStyle::body, QFont::Medium));
    m_name->setObjectName(QStringLiteral("fileName"));
    column->addWidget(m_name);
    m_detailLine->setObjectName(QStringLiteral("detail"));
    column->addWidget(m_detailLine);
    m_uploaded->setObjectName(QStringLiteral("uploaded"));
    column->addWidget(m_uploaded);
    auto *access = new QHBoxLayout;
    access->setSpacing(4);
    access->addWidget(m_accessSymbol);
    m_access->setObjectName(QStringLiteral("access"));
    access->addWidget(m_access);
    access->addStretch();
    column->addLayout(access);
    column->addWidget(m_detail);
    row->addLayout(column, 1);

    // "Deleting…" with its spinner takes the first slot of the controls; refresh() shows it only
    // on the row being deleted, where the preview button is hidden.
    auto *deleting = new QHBoxLayout(m_deleting);
    deleting->setContentsMargins(0, 0, 0, 0);
    deleting->setSpacing(6);
    deleting->addWidget(new ActivitySpinner(12));
    QLabel *deletingLabel =
        PlainText::label(QStringLiteral("Deleting…"), TextStyle::callout, PaletteColor::secondaryText);
    deletingLabel->setObjectName(QStringLiteral("deleting"));
    deleting->addWidget(deletingLabel);
    m_controls->setSpacing(8);
    m_controls->addWidget(m_deleting, 0, Qt::AlignTop);
    // The row's key is the file id, so the button's file never changes; its toggle takes
    // the row's latest copy of the file.
    m_previewButton =
        new AudioPreviewButton(preview, file.id, file.name, [this] { return m_actions.toggle(m_file)(); });
    m_controls->addWidget(m_previewButton, 0, Qt::AlignTop);

    m_menuButton->setObjectName(QStringLiteral("actions"));
    m_menuButton->setAutoRaise(true);
    // InstantPopup opens the menu on any press; the style sheet removes the arrow so that only the
    // ellipsis shows.
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setIconSize(QSize(16, 16));
    m_menuButton->setFixedSize(24, 24);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    refreshMenuIcon();
    auto *menu = new QMenu(m_menuButton);
    QAction *remove = menu->addAction(QStringLiteral("Delete File…"));
    // m_file is read when the action fires, so the copy passed on is the latest one setFile()
    // stored.
    connect(remove, &QAction::triggered, this, [this] { m_actions.requestDeletion(m_file); });
    m_menuButton->setMenu(menu);
    m_controls->addWidget(m_menuButton, 0, Qt::AlignTop);
    row->addLayout(m_controls);

    // The preview can switch files at any time, independent of setFile(); refreshDetail() alone
    // answers that.
    connect(&preview, &SessionAudioPreview::fileIDChanged, this, &SessionFileRow::refreshDetail);
    refresh();
}

void SessionFileRow::setFile(const SessionFile &file)
{
    // Equal copies skip refresh(), so an unchanged reload leaves the labels and the layout as they
    // are.
    if (file == m_file) {
        return;
    }
    m_file = file;
    refresh();
}

void SessionFileRow::setDeletingFileID(const std::optional<QString> &fileID)
{
    // The same deleting id, or nothing again, skips refresh().
    if (fileID == m_deletingFileID) {
        return;
    }
    m_deletingFileID = fileID;
    refresh();
}

void SessionFileRow::setDividerBelow(bool shown)
{
    m_divider->setVisible(shown);
}

void SessionFileRow::refresh()
{
    m_icon->setName(m_file.symbolName());
    m_name->setFullText(m_file.name);
    m_detailLine->setText(detailText(m_file));
    const std::optional<QString> uploaded = uploadedText(m_file);
    m_uploaded->setText(uploaded.value_or(QString()));
    m_uploaded->setVisible(uploaded.has_value());
    const AccessLook look = accessLook(m_file.artistAccess);
    m_accessSymbol->setName(look.symbol);
    m_accessSymbol->setColor(look.color);
    m_access->setText(look.text);
    PaletteTint::apply(m_access, look.color);
    m_detail->setName(m_file.name);

    // deletionRuns holds for any deletion, so the preview and the menu go off on every row;
    // deletingThis holds only where the id matches, and that row swaps its preview button for
    // "Deleting…". With "b" being deleted, row "a" keeps a disabled preview button and row "b"
    // shows the spinner.
    const bool deletionRuns = m_deletingFileID.has_value();
    const bool deletingThis = m_deletingFileID == m_file.id;
    m_deleting->setVisible(deletingThis);
    m_previewButton->setName(m_file.name);
    m_previewButton->setVisible(!deletingThis && m_file.isPreviewable());
    m_previewButton->setEnabled(!deletionRuns);
    // The file's name goes into the tooltip and the accessible name, so screen readers can tell
    // the rows' menus apart.
    const QString actionsText = QStringLiteral("Actions for ") + m_file.name;
    PlainText::setToolTip(*m_menuButton, actionsText);
    m_menuButton->setAccessibleName(actionsText);
    m_menuButton->setEnabled(!deletionRuns);
    setAccessibleName(m_file.name);
    refreshDetail();
}

void SessionFileRow::refreshDetail()
{
    // The detail shows only under the row whose file id the preview holds.
    m_detail->setVisible(m_preview.fileID() == m_file.id);
}

void SessionFileRow::refreshMenuIcon()
{
    // The colour is resolved against the current palette, which is why changeEvent reruns this on
    // PaletteChange.
    m_menuButton->setIcon(
        SymbolIcon::icon(QStringLiteral("ellipsis"), Palette::color(PaletteColor::secondaryText, palette())));
}

void SessionFileRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        refreshMenuIcon();
    }
}

} // namespace velbrook

#include "app/session_files/views/SessionFileRow.h"

#include "app/session_files/model/SessionAudioPreview.h"
#include "app/session_files/views/AudioPreviewDetail.h"
#include "foundation/base/ByteCountFormatter.h"
#include "foundation/base/JSONCoding.h"
#include "ui_kit/ActivitySpinner.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolLabel.h"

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

AccessLook accessLook(SessionFile::ArtistAccess access)
{
    switch (access) {
    case SessionFile::ArtistAccess::waitingForPayment:
        return {QStringLiteral("Waiting for payment"), QStringLiteral("lock"), PaletteColor::warning};
    case SessionFile::ArtistAccess::artistNotLinked:
        return {QStringLiteral("Artist account not linked"), QStringLiteral("person.crop.circle.badge.questionmark"),
                PaletteColor::warning};
    case SessionFile::ArtistAccess::available:
        break;
    }
    return {QStringLiteral("Available to artist"), QStringLiteral("checkmark.circle"), PaletteColor::secondaryText};
}

} // namespace

std::optional<QString> SessionFileRow::uploadedText(const SessionFile &file, const QLocale &locale)
{
    if (!file.uploadedAt) {
        return std::nullopt;
    }
    const std::optional<QDateTime> time = JSONValue::parseTimestamp(*file.uploadedAt, JSONValue::Fraction::allowed);
    if (!time) {
        return std::nullopt;
    }
    const QDateTime local = time->toLocalTime();
    return QStringLiteral("Uploaded ") + locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + u' ' +
           locale.toString(local.time(), QLocale::ShortFormat);
}

QString SessionFileRow::detailText(const SessionFile &file, const QLocale &locale)
{
    if (file.size < 1) {
        return file.format;
    }
    return file.format + QStringLiteral(" · ") + ByteCountFormatter::fileString(file.size, locale);
}

SessionFileRow::SessionFileRow(const SessionFile &file, SessionAudioPreview &preview,
                               const std::optional<QString> &deletingFileID, AudioPreviewButton::Toggle toggle,
                               std::function<void()> requestDeletion, QWidget *parent)
    : QWidget(parent), m_file(file), m_preview(preview)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);

    auto *icon = new SymbolLabel(file.symbolName(), PaletteColor::accent, 18);
    icon->setFixedSize(36, 40);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    QLabel *name = PlainText::label(file.name, TextStyle::body, PaletteColor::primaryText);
    name->setFont(Typography::font(TextStyle::body, QFont::Medium));
    name->setObjectName(QStringLiteral("fileName"));
    name->setWordWrap(true);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    name->setToolTip(file.name);
    column->addWidget(name);
    QLabel *detail = PlainText::label(detailText(file), TextStyle::callout, PaletteColor::secondaryText);
    detail->setObjectName(QStringLiteral("detail"));
    column->addWidget(detail);
    if (const std::optional<QString> uploaded = uploadedText(file)) {
        QLabel *line = PlainText::label(*uploaded, TextStyle::caption, PaletteColor::secondaryText);
        line->setObjectName(QStringLiteral("uploaded"));
        column->addWidget(line);
    }
    const AccessLook look = accessLook(file.artistAccess);
    auto *access = new QHBoxLayout;
    access->setSpacing(4);
    access->addWidget(new SymbolLabel(look.symbol, look.color, Typography::pixelSize(TextStyle::caption) + 2));
    QLabel *accessText = PlainText::label(look.text, TextStyle::caption, look.color);
    accessText->setObjectName(QStringLiteral("access"));
    access->addWidget(accessText);
    access->addStretch();
    column->addLayout(access);
    m_detail = new AudioPreviewDetail(preview, file.name);
    column->addWidget(m_detail);
    row->addLayout(column, 1);

    const bool deletionRuns = deletingFileID.has_value();
    if (deletingFileID == file.id) {
        auto *deleting = new QHBoxLayout;
        deleting->setSpacing(6);
        deleting->addWidget(new ActivitySpinner(12));
        QLabel *label = PlainText::label(QStringLiteral("Deleting…"), TextStyle::callout, PaletteColor::secondaryText);
        label->setObjectName(QStringLiteral("deleting"));
        deleting->addWidget(label);
        row->addLayout(deleting);
    } else if (file.isPreviewable()) {
        auto *button = new AudioPreviewButton(preview, file.id, file.name, std::move(toggle));
        button->setEnabled(!deletionRuns);
        row->addWidget(button, 0, Qt::AlignTop);
    }

    auto *menuButton = new QToolButton;
    menuButton->setObjectName(QStringLiteral("actions"));
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setText(QStringLiteral("…"));
    menuButton->setFixedSize(24, 24);
    menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    const QString actionsText = QStringLiteral("Actions for ") + file.name;
    menuButton->setToolTip(actionsText);
    menuButton->setAccessibleName(actionsText);
    auto *menu = new QMenu(menuButton);
    QAction *remove = menu->addAction(QStringLiteral("Delete File…"));
    connect(remove, &QAction::triggered, this, [requestDeletion = std::move(requestDeletion)] { requestDeletion(); });
    menuButton->setMenu(menu);
    menuButton->setEnabled(!deletionRuns);
    row->addWidget(menuButton, 0, Qt::AlignTop);

    setAccessibleName(file.name);
    connect(&preview, &SessionAudioPreview::fileIDChanged, this, &SessionFileRow::refreshDetail);
    refreshDetail();
}

void SessionFileRow::refreshDetail()
{
    m_detail->setVisible(m_preview.fileID() == m_file.id);
}

} // namespace velbrook

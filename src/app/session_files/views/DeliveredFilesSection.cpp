/*
 * Shows the delivered part of a session files answer: a header with a check or refresh status,
 * then either an empty card with upload instructions or an access banner above one row per file.
 * The constructor builds the widgets once. present redraws them from each answer, passes the
 * preview and actions to the rows it builds, and passes the running deletion to every row. Rows
 * are keyed by file id.
 */
#include "app/session_files/views/DeliveredFilesSection.h"

#include "foundation/base/JSONCoding.h"
#include "foundation/base/LocaleDateTime.h"
#include "ui_kit/HeadingLabel.h"
#include "ui_kit/PaletteTint.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SurfaceCard.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velbrook {

namespace {

struct BannerLook {
    QString text;
    QString symbol;
    PaletteColor color;
};

// Waiting and unlinked get a warning look. Available, and any value the switch does not name, fall
// through to the neutral line after it.
BannerLook bannerLook(SessionFile::ArtistAccess access)
{
    switch (access) {
    case SessionFile::ArtistAccess::waitingForPayment:
        return {QStringLiteral("Uploaded to the session. Artist access begins after payment is settled."),
                QStringLiteral("lock"), PaletteColor::warning};
    case SessionFile::ArtistAccess::artistNotLinked:
        return {QStringLiteral("These files are saved to the session. No artist account is linked yet."),
                QStringLiteral("person.crop.circle.badge.questionmark"), PaletteColor::warning};
    case SessionFile::ArtistAccess::available:
        break;
    }
    return {QStringLiteral("These files are saved to the session and available to the artist."),
            QStringLiteral("checkmark.circle"), PaletteColor::secondaryText};
}

QWidget *symbolText(SymbolLabel *symbol, QLabel *label)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The symbol sits at the top, so it stays beside the first line when the text wraps; the label
    // takes the spare width.
    layout->addWidget(symbol, 0, Qt::AlignTop);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return box;
}

} // namespace

std::optional<QString> DeliveredFilesSection::statusText(const QString &checkedAt, bool isLoading,
                                                         const QLocale &locale)
{
    if (isLoading) {
        // A running load wins over any time, even one that would not parse.
        return QStringLiteral("Refreshing…");
    }
    const std::optional<QDateTime> time = JSONValue::parseTimestamp(checkedAt, JSONValue::Fraction::allowed);
    if (!time) {
        // A checkedAt that does not parse gives no status, which present then hides.
        return std::nullopt;
    }
    // Time only, no date: "Checked" followed by the brief time in the given locale.
    return QStringLiteral("Checked ") +
           LocaleDateTime::format(*time, LocaleDateTime::Style::none, LocaleDateTime::Style::brief, locale);
}

DeliveredFilesSection::DeliveredFilesSection(SessionAudioPreview &preview, Actions actions, QWidget *parent)
    : QWidget(parent), m_preview(preview), m_actions(std::move(actions)),
      m_status(PlainText::label(QString(), TextStyle::caption, PaletteColor::secondaryText)),
      m_bannerSymbol(new SymbolLabel(QString(), PaletteColor::secondaryText,
                                     Typography::pixelSize(TextStyle::callout) + 2)),
      m_bannerText(PlainText::label(QString(), TextStyle::callout, PaletteColor::secondaryText)),
      m_empty(new SurfaceCard(20)), m_list(new SurfaceCard(4)), m_rows(m_list->contentLayout())
{
    setObjectName(QStringLiteral("deliveredFiles"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *title = new HeadingLabel(QStringLiteral("Delivered files"), TextStyle::headline, PaletteColor::primaryText);
    title->setObjectName(QStringLiteral("heading"));
    header->addWidget(title, 0, Qt::AlignBaseline);
    header->addStretch();
    m_status->setObjectName(QStringLiteral("status"));
    header->addWidget(m_status, 0, Qt::AlignBaseline);
    layout->addLayout(header);

    m_bannerText->setObjectName(QStringLiteral("banner"));
    m_banner = symbolText(m_bannerSymbol, m_bannerText);
    layout->addWidget(m_banner);

    m_empty->setObjectName(QStringLiteral("emptyCard"));
    m_empty->contentLayout()->setSpacing(10);
    QLabel *emptyTitle = PlainText::label(QStringLiteral("No files uploaded yet"), TextStyle::headline,
                                          PaletteColor::primaryText);
    emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    m_empty->contentLayout()->addWidget(
        symbolText(new SymbolLabel(QStringLiteral("doc.badge.arrow.up"), PaletteColor::primaryText,
                                   Typography::pixelSize(TextStyle::headline) + 2),
                   emptyTitle));
    QLabel *hint =
        PlainText::label(QStringLiteral("Select your files in Finder, then choose Share → Velbrook and "
                                        "select this session. Completed uploads will appear here."),
                         TextStyle::body, PaletteColor::secondaryText);
    hint->setWordWrap(true);
    m_empty->contentLayout()->addWidget(hint);
    layout->addWidget(m_empty);

    m_list->setObjectName(QStringLiteral("fileList"));
    m_list->contentLayout()->setSpacing(0);
    layout->addWidget(m_list);
}

void DeliveredFilesSection::present(const SessionFilesResponse &response, bool isLoading,
                                    const std::optional<QString> &deletingFileID)
{
    const std::optional<QString> status = statusText(response.checkedAt, isLoading);
    m_status->setText(status.value_or(QString()));
    m_status->setVisible(status.has_value());
    // A status while not loading means statusText parsed checkedAt, so the same parse here yields
    // a time for the date-and-time tool tip; while loading, the tool tip is cleared.
    if (status && !isLoading) {
        m_status->setToolTip(
            LocaleDateTime::format(*JSONValue::parseTimestamp(response.checkedAt, JSONValue::Fraction::allowed),
                                   LocaleDateTime::Style::medium, LocaleDateTime::Style::medium));
    } else {
        m_status->setToolTip(QString());
    }

    const QList<SessionFile> &files = response.files;
    // An empty list shows only the empty card; any file shows the banner and the list instead.
    m_empty->setVisible(files.isEmpty());
    m_banner->setVisible(!files.isEmpty());
    m_list->setVisible(!files.isEmpty());
    if (!files.isEmpty()) {
        // The artist reaches the whole delivery or none of it, so the first file speaks for all.
        const BannerLook look = bannerLook(files.first().artistAccess);
        m_bannerSymbol->setName(look.symbol);
        m_bannerSymbol->setColor(look.color);
        m_bannerText->setText(look.text);
        PaletteTint::apply(m_bannerText, look.color);
    }

    // m_rows gets each file's id as its key, a maker that builds a row with the shared preview and
    // actions, and an updater that hands a row its file.
    m_rows.show(
        files, [](const SessionFile &file) { return file.id; },
        [this](const SessionFile &file) { return new SessionFileRow(file, m_preview, m_actions); },
        [](SessionFileRow *row, const SessionFile &file) { row->setFile(file); });
    for (SessionFileRow *row : m_rows.rows()) {
        // Every present tells each row which file is being deleted, or that none is.
        row->setDeletingFileID(deletingFileID);
        // Each row except the last file's gets a divider: for files a, b, c, rows a and b draw one
        // and c does not.
        row->setDividerBelow(row->file().id != files.last().id);
    }
}

} // namespace velbrook

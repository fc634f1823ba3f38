#include "app/session_files/views/DeliveredFilesSection.h"

#include "app/session_files/views/SessionFileRow.h"
#include "foundation/base/JSONCoding.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SurfaceCard.h"
#include "ui_kit/SymbolLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velbrook {

namespace {

QWidget *symbolText(const QString &symbol, const QString &text, TextStyle style, PaletteColor color,
                    const QString &objectName)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolLabel(symbol, color, Typography::pixelSize(style) + 2), 0, Qt::AlignTop);
    QLabel *label = PlainText::label(text, style, color);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return box;
}

QWidget *accessBanner(SessionFile::ArtistAccess access)
{
    switch (access) {
    case SessionFile::ArtistAccess::waitingForPayment:
        return symbolText(QStringLiteral("lock"),
                          QStringLiteral("Uploaded to the session. Artist access begins after payment is settled."),
                          TextStyle::callout, PaletteColor::warning, QStringLiteral("banner"));
    case SessionFile::ArtistAccess::artistNotLinked:
        return symbolText(QStringLiteral("person.crop.circle.badge.questionmark"),
                          QStringLiteral("These files are saved to the session. No artist account is linked yet."),
                          TextStyle::callout, PaletteColor::warning, QStringLiteral("banner"));
    case SessionFile::ArtistAccess::available:
        break;
    }
    return symbolText(QStringLiteral("checkmark.circle"),
                      QStringLiteral("These files are saved to the session and available to the artist."),
                      TextStyle::callout, PaletteColor::secondaryText, QStringLiteral("banner"));
}

} // namespace

std::optional<QString> DeliveredFilesSection::statusText(const QString &checkedAt, bool isLoading,
                                                         const QLocale &locale)
{
    if (isLoading) {
        return QStringLiteral("Refreshing…");
    }
    const std::optional<QDateTime> time = JSONValue::parseTimestamp(checkedAt, JSONValue::Fraction::allowed);
    if (!time) {
        return std::nullopt;
    }
    return QStringLiteral("Checked ") + locale.toString(time->toLocalTime().time(), QLocale::ShortFormat);
}

DeliveredFilesSection::DeliveredFilesSection(const SessionFilesResponse &response, bool isLoading,
                                             const std::optional<QString> &deletingFileID,
                                             SessionAudioPreview &preview, const Actions &actions, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    QLabel *title = PlainText::label(QStringLiteral("Delivered files"), TextStyle::headline, PaletteColor::primaryText);
    title->setAccessibleName(QStringLiteral("Delivered files"));
    header->addWidget(title, 0, Qt::AlignBaseline);
    header->addStretch();
    if (const std::optional<QString> status = statusText(response.checkedAt, isLoading)) {
        QLabel *label = PlainText::label(*status, TextStyle::caption, PaletteColor::secondaryText);
        label->setObjectName(QStringLiteral("status"));
        if (!isLoading) {
            const QDateTime time =
                JSONValue::parseTimestamp(response.checkedAt, JSONValue::Fraction::allowed)->toLocalTime();
            label->setToolTip(QLocale().toString(time.date(), QStringLiteral("MMM d, yyyy")) + u' ' +
                              QLocale().toString(time.time(), QLocale::LongFormat));
        }
        header->addWidget(label, 0, Qt::AlignBaseline);
    }
    layout->addLayout(header);

    if (response.files.isEmpty()) {
        auto *card = new SurfaceCard(20);
        card->setObjectName(QStringLiteral("emptyCard"));
        card->contentLayout()->setSpacing(10);
        card->contentLayout()->addWidget(symbolText(QStringLiteral("doc.badge.arrow.up"),
                                                    QStringLiteral("No files uploaded yet"), TextStyle::headline,
                                                    PaletteColor::primaryText, QStringLiteral("emptyTitle")));
        QLabel *hint = PlainText::label(QStringLiteral("Select your files in Finder, then choose Share → Velbrook and "
                                                       "select this session. Completed uploads will appear here."),
                                        TextStyle::body, PaletteColor::secondaryText);
        hint->setWordWrap(true);
        card->contentLayout()->addWidget(hint);
        layout->addWidget(card);
        return;
    }

    // The artist reaches the whole delivery or none of it, so the first file speaks for all.
    layout->addWidget(accessBanner(response.files.first().artistAccess));

    auto *card = new SurfaceCard(4);
    card->contentLayout()->setSpacing(0);
    for (const SessionFile &file : response.files) {
        card->contentLayout()->addWidget(new SessionFileRow(
            file, preview, deletingFileID, actions.toggle(file), [requestDeletion = actions.requestDeletion, file] {
                requestDeletion(file);
            }));
        if (file.id != response.files.last().id) {
            auto *divider = new QWidget;
            divider->setObjectName(QStringLiteral("divider"));
            auto *indent = new QHBoxLayout(divider);
            indent->setContentsMargins(64, 0, 0, 0);
            auto *line = new QWidget;
            line->setFixedHeight(1);
            line->setAutoFillBackground(true);
            QPalette stroke = line->palette();
            stroke.setColor(QPalette::Window, Palette::color(PaletteColor::stroke, stroke));
            line->setPalette(stroke);
            indent->addWidget(line);
            card->contentLayout()->addWidget(divider);
        }
    }
    layout->addWidget(card);
}

} // namespace velbrook

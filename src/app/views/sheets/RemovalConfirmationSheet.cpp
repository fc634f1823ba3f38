/*
 * Lays out a warning symbol beside the title and message, with Cancel and a confirming button at
 * the right, and colours the confirming button's text with the palette's danger colour. Cancel
 * rejects. The confirming button runs the callback, if one was given, and then accepts, so the
 * callback has run before the sheet's gone signal. Both ways out end in ModalSheet's finished
 * handling.
 */
#include "app/views/sheets/RemovalConfirmationSheet.h"

#include "ui_kit/Palette.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velbrook {

RemovalConfirmationSheet::RemovalConfirmationSheet(const Texts &texts, std::function<void()> confirmed,
                                                   QWidget *parent)
    : ModalSheet(sheetWidth, parent), m_confirmed(std::move(confirmed)),
      m_remove(new QPushButton(texts.confirm)), m_cancel(new QPushButton(texts.cancel))
{
    // The same text serves as the window title and as the headline.
    setWindowTitle(texts.title);

    QLabel *title = PlainText::label(texts.title, TextStyle::headline, PaletteColor::primaryText);
    title->setObjectName(QStringLiteral("removalTitle"));
    title->setWordWrap(true);
    QLabel *message = PlainText::label(texts.message, TextStyle::body, PaletteColor::secondaryText);
    message->setObjectName(QStringLiteral("removalMessage"));
    message->setWordWrap(true);
    auto *textColumn = new QVBoxLayout;
    textColumn->setSpacing(6);
    textColumn->addWidget(title);
    textColumn->addWidget(message);
    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    // Aligned to the top, the symbol stays level with the title when the message wraps onto
    // several lines.
    header->addWidget(
        new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), PaletteColor::warning, 28), 0,
        Qt::AlignTop);
    header->addLayout(textColumn, 1);

    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAutoDefault(false);
    m_remove->setObjectName(QStringLiteral("removeButton"));
    m_remove->setAutoDefault(false);
    QPalette destructive = m_remove->palette();
    // The danger colour is resolved against the sheet's palette and set for the Active and
    // Inactive groups only, so the Disabled group keeps its own text colour.
    const QColor danger = Palette::color(PaletteColor::danger, palette());
    destructive.setColor(QPalette::Active, QPalette::ButtonText, danger);
    destructive.setColor(QPalette::Inactive, QPalette::ButtonText, danger);
    m_remove->setPalette(destructive);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_remove);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(20);
    layout->addLayout(header);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_remove, &QPushButton::clicked, this, [this] {
        // An empty function is allowed; the button then only closes the sheet.
        if (m_confirmed) {
            m_confirmed();
        }
        // accept() follows the callback and ends in finished, so gone(true) follows, as this is
        // not a close by code.
        accept();
    });
}

} // namespace velbrook

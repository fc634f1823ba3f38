#include "app/views/studio/StudioRemovalSheet.h"

#include "app/views/ViewStrings.h"
#include "ui_kit/Palette.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velbrook {

StudioRemovalSheet::StudioRemovalSheet(std::function<void()> confirmed, QWidget *parent)
    : ModalSheet(sheetWidth, parent), m_confirmed(std::move(confirmed)),
      m_remove(new QPushButton(ViewStrings::removeStudioEnrollment())),
      m_cancel(new QPushButton(ViewStrings::cancel()))
{
    setObjectName(QStringLiteral("studioRemovalSheet"));
    setWindowTitle(ViewStrings::confirmRemovalTitle());

    QLabel *title =
        PlainText::label(ViewStrings::confirmRemovalTitle(), TextStyle::headline, PaletteColor::primaryText);
    title->setObjectName(QStringLiteral("removalTitle"));
    title->setWordWrap(true);
    QLabel *message =
        PlainText::label(ViewStrings::confirmRemovalMessage(), TextStyle::body, PaletteColor::secondaryText);
    message->setObjectName(QStringLiteral("removalMessage"));
    message->setWordWrap(true);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(title);
    texts->addWidget(message);
    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(
        new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), PaletteColor::warning, 28), 0,
        Qt::AlignTop);
    header->addLayout(texts, 1);

    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAutoDefault(false);
    // No default button: Return must not start a removal by accident.
    m_remove->setObjectName(QStringLiteral("removeButton"));
    m_remove->setAutoDefault(false);
    QPalette destructive = m_remove->palette();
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
        if (m_confirmed) {
            m_confirmed();
        }
        accept();
    });
}

} // namespace velbrook

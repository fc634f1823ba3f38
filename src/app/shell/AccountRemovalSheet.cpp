#include "app/shell/AccountRemovalSheet.h"

#include "app/shell/ShellStrings.h"
#include "ui_kit/Palette.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velbrook {

AccountRemovalSheet::AccountRemovalSheet(StoredAccount account,
                                         std::function<void(const StoredAccount &)> remove, QWidget *parent)
    : ModalSheet(sheetWidth, parent), m_account(std::move(account)), m_remove(std::move(remove))
{
    setObjectName(QStringLiteral("accountRemovalSheet"));
    setWindowTitle(ShellStrings::removalTitle());

    auto *title =
        PlainText::label(ShellStrings::removalTitle(), TextStyle::headline, PaletteColor::primaryText);
    title->setWordWrap(true);
    auto *message =
        PlainText::label(ShellStrings::removalMessage(), TextStyle::body, PaletteColor::secondaryText);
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

    auto *cancel = new QPushButton(ShellStrings::cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    // No default button: Return must not remove an account by accident.
    auto *removeButton =
        new QPushButton(PlainText::escapedForAction(ShellStrings::removeAccount(m_account.displayName)));
    removeButton->setObjectName(QStringLiteral("removeButton"));
    removeButton->setAutoDefault(false);
    QPalette destructive = removeButton->palette();
    const QColor danger = Palette::color(PaletteColor::danger, palette());
    destructive.setColor(QPalette::Active, QPalette::ButtonText, danger);
    destructive.setColor(QPalette::Inactive, QPalette::ButtonText, danger);
    removeButton->setPalette(destructive);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(removeButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(20);
    layout->addLayout(header);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(removeButton, &QPushButton::clicked, this, [this] {
        if (m_remove) {
            m_remove(m_account);
        }
        accept();
    });
}

} // namespace velbrook

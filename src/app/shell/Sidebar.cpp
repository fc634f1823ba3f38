/*
 * Builds the window's left column: a brand header, one list row per destination, a card for the
 * selected account and a status footer. Each row stores its destination's raw value under
 * Qt::UserRole, so a selection maps back to a SidebarDestination. A click emits destinationChosen
 * only when the destination really changes. setDestination() moves the selection with the list's
 * signals blocked, so the root view's own calls do not come back to it. refresh() rereads the
 * model each time and updates the card and the footer, while refreshIcons() recolours the rows
 * whenever the palette changes; the model is only read, never written.
 */
#include "app/shell/Sidebar.h"

#include "app/model/AppModel.h"
#include "app/shell/ShellStrings.h"
#include "app/shell/StatusDot.h"
#include "ui_kit/AccountAvatar.h"
#include "ui_kit/ElidedLabel.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolIcon.h"
#include "ui_kit/VelbrookLogo.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velbrook {

namespace {
constexpr int inset = 14;
// Used both as each row's height hint and to size the list, so the two must agree.
constexpr int rowHeight = 30;
} // namespace

Sidebar::Sidebar(AppModel &model, AvatarPictureLoader &pictures, QWidget *parent)
    : QWidget(parent), m_model(model), m_list(new QListWidget), m_accountSection(new QWidget),
      m_accountHeading(PlainText::label(QString(), TextStyle::caption, PaletteColor::tertiaryText)),
      m_avatar(new AccountAvatar(&pictures, 28)), m_accountName(new ElidedLabel),
      m_accountDetail(new ElidedLabel), m_dot(new StatusDot(PaletteColor::success, 7)),
      m_status(PlainText::label(QString(), TextStyle::caption, PaletteColor::secondaryText))
{
    setObjectName(QStringLiteral("sidebar"));

    auto *brand = new QWidget;
    auto *brandTexts = new QVBoxLayout;
    brandTexts->setSpacing(0);
    auto *name = PlainText::label(ShellStrings::velbrook());
    QFont nameFont = Typography::font(TextStyle::body, QFont::DemiBold);
    // A fixed pixel size overrides the size of the body style.
    nameFont.setPixelSize(14);
    name->setFont(nameFont);
    brandTexts->addWidget(name);
    brandTexts->addWidget(
        PlainText::label(ShellStrings::forMac(), TextStyle::caption, PaletteColor::secondaryText));
    auto *header = new QHBoxLayout(brand);
    header->setContentsMargins(inset, inset, inset, inset);
    header->setSpacing(10);
    header->addWidget(new VelbrookLogo(34));
    header->addLayout(brandTexts);
    header->addStretch(1);

    m_list->setObjectName(QStringLiteral("sidebarDestinations"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setIconSize(QSize(16, 16));
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // Rows follow the order of allSidebarDestinations(), so a row's index is the destination's
    // index in that list; setDestination() relies on this.
    for (const SidebarDestination destination : allSidebarDestinations()) {
        auto *item = new QListWidgetItem(title(destination), m_list);
        item->setData(Qt::UserRole, rawValue(destination));
        item->setSizeHint(QSize(0, rowHeight));
    }
    // Scroll bars are off, so every row must fit: with three rows the list is 3 × 30 + 4 = 94
    // pixels high.
    m_list->setFixedHeight(rowHeight * m_list->count() + 4);
    // Selected before the signal is connected, so this first selection emits nothing.
    m_list->setCurrentRow(0);
    refreshIcons();
    connect(m_list, &QListWidget::itemSelectionChanged, this, &Sidebar::selectionChanged);

    m_accountSection->setObjectName(QStringLiteral("sidebarAccount"));
    m_accountHeading->setObjectName(QStringLiteral("sidebarAccountHeading"));
    m_accountHeading->setFont(Typography::font(TextStyle::caption, QFont::DemiBold));
    m_accountName->setObjectName(QStringLiteral("sidebarAccountName"));
    m_accountDetail->setObjectName(QStringLiteral("sidebarAccountDetail"));
    m_accountDetail->setFont(Typography::font(TextStyle::caption2));
    m_accountDetail->setColor(PaletteColor::secondaryText);
    auto *cardTexts = new QVBoxLayout;
    cardTexts->setSpacing(1);
    cardTexts->addWidget(m_accountName);
    cardTexts->addWidget(m_accountDetail);
    auto *card = new QHBoxLayout;
    card->setSpacing(9);
    card->addWidget(m_avatar);
    card->addLayout(cardTexts, 1);
    auto *section = new QVBoxLayout(m_accountSection);
    section->setContentsMargins(inset, 12, inset, 6);
    section->setSpacing(8);
    section->addWidget(m_accountHeading);
    section->addLayout(card);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);

    m_status->setObjectName(QStringLiteral("sidebarStatus"));
    m_dot->setObjectName(QStringLiteral("sidebarStatusDot"));
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(inset, inset, inset, inset);
    footer->setSpacing(8);
    footer->addWidget(m_dot);
    footer->addWidget(m_status, 1);

    auto *listRow = new QHBoxLayout;
    listRow->setContentsMargins(8, 0, 8, 0);
    listRow->addWidget(m_list);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(brand);
    layout->addLayout(listRow);
    layout->addWidget(m_accountSection);
    layout->addStretch(1);
    layout->addWidget(divider);
    layout->addLayout(footer);
    // Fills the card and the footer from the model before the first show.
    refresh();
}

void Sidebar::setDestination(SidebarDestination destination)
{
    m_destination = destination;
    // Blocking itemSelectionChanged keeps selectionChanged() from running, so no destinationChosen
    // is emitted for a change the caller made.
    const QSignalBlocker blocker(m_list);
    m_list->setCurrentRow(static_cast<int>(allSidebarDestinations().indexOf(destination)));
}

void Sidebar::selectionChanged()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        // A click beside the rows or a Ctrl-click on the selected row: one row stays chosen.
        setDestination(m_destination);
        return;
    }
    // A raw value that does not parse yields no destination and is ignored.
    const auto chosen = sidebarDestinationFromRaw(selected.constFirst()->data(Qt::UserRole).toString());
    // Choosing the row already chosen emits nothing. m_destination is stored before the emit, so
    // the root view calling back into setDestination() finds it already up to date.
    if (chosen && *chosen != m_destination) {
        m_destination = *chosen;
        emit destinationChosen(*chosen);
    }
}

void Sidebar::refresh()
{
    const std::optional<StoredAccount> account = m_model.selectedAccount();
    // With no selected account the card is hidden, and its labels keep their last texts.
    m_accountSection->setVisible(account.has_value());
    if (account) {
        m_accountHeading->setText(account->engineers.isEmpty() ? ShellStrings::activeAccount()
                                                               : ShellStrings::activeEngineer());
        m_avatar->setPerson(account->displayName, account->avatarUrl);
        // Read every second: set only what changed, so nothing is laid out again for nothing.
        const QString detail = m_model.isLocked(*account) ? ShellStrings::locked() : account->email;
        if (m_accountName->text() != account->displayName) {
            m_accountName->setText(account->displayName);
        }
        if (m_accountDetail->text() != detail) {
            m_accountDetail->setText(detail);
        }
    }
    // The dot turns accent while uploads are processing and success otherwise.
    const bool processing = m_model.isProcessingUploads();
    m_dot->setColor(processing ? PaletteColor::accent : PaletteColor::success);
    m_status->setText(footerStatus(processing, account));
}

QString Sidebar::footerStatus(bool processingUploads, const std::optional<StoredAccount> &selected)
{
    // The order sets the priority: with uploads processing and a pending sign-in together, the
    // line reads "Delivering files".
    if (processingUploads) {
        return ShellStrings::deliveringFiles();
    }
    // An unset needsReauthentication counts as false.
    if (selected && selected->needsReauthentication.value_or(false)) {
        return ShellStrings::signInToReconnect();
    }
    return ShellStrings::finderExtensionReady();
}

QString Sidebar::title(SidebarDestination destination)
{
    switch (destination) {
    case SidebarDestination::deliveries:
        return ShellStrings::deliveries();
    case SidebarDestination::studio:
        return ShellStrings::studioMac();
    case SidebarDestination::home:
        break;
    }
    // Home, and any value no case matches, gets the Sessions title, just as
    // ScreenFactory::screen() falls back to home.
    return ShellStrings::sessions();
}

QString Sidebar::symbol(SidebarDestination destination)
{
    switch (destination) {
    case SidebarDestination::deliveries:
        return QStringLiteral("arrow.up.circle");
    case SidebarDestination::studio:
        return QStringLiteral("building.2");
    case SidebarDestination::home:
        break;
    }
    // These symbol names are looked up by SymbolIcon::icon() in refreshIcons().
    return QStringLiteral("waveform");
}

void Sidebar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The accent and text colours come from palette(), so a palette change has to derive them
    // again.
    if (event->type() == QEvent::PaletteChange) {
        refreshIcons();
    }
}

void Sidebar::refreshIcons()
{
    const QColor color = Palette::color(PaletteColor::accent, palette());
    // The selected row in a faint accent, so its accent symbol still shows on it.
    QPalette rows = m_list->palette();
    // The accent at 20% opacity.
    const QColor selected = Palette::withOpacity(color, 0.2);
    const QColor text = Palette::color(PaletteColor::primaryText, palette());
    // The list's palette is set only when the colours differ, so a repeated call with the same
    // colours leaves it untouched.
    if (rows.color(QPalette::Active, QPalette::Highlight) != selected ||
        rows.color(QPalette::Active, QPalette::HighlightedText) != text) {
        // Setting the Inactive group as well keeps the faint accent on the selected row while the
        // window is not active.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            rows.setColor(group, QPalette::Highlight, selected);
            rows.setColor(group, QPalette::HighlightedText, text);
        }
        m_list->setPalette(rows);
    }
    // Each row's destination is read back from its stored raw value to pick its symbol, which is
    // redrawn in the current accent.
    for (int row = 0; row < m_list->count(); ++row) {
        const auto destination = sidebarDestinationFromRaw(m_list->item(row)->data(Qt::UserRole).toString());
        m_list->item(row)->setIcon(SymbolIcon::icon(symbol(*destination), color));
    }
}

} // namespace velbrook

/*
 * A tool button titled with the selected account's e-mail, or the sign-in text, whose menu is
 * cleared and refilled on each aboutToShow. The entries reflect the model as it stands when the
 * menu opens. Picking an entry only emits one of the class's signals, carrying the account
 * captured at build time; the button changes no model state itself. refresh runs from the
 * constructor and otherwise only when the owner calls it.
 */
#include "app/shell/AccountMenuButton.h"

#include "app/model/AppModel.h"
#include "app/shell/ShellStrings.h"
#include "ui_kit/Palette.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolIcon.h"
#include "ui_kit/Typography.h"

#include <QMenu>

namespace velbrook {

AccountMenuButton::AccountMenuButton(AppModel &model, QWidget *parent)
    : QToolButton(parent), m_model(model), m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("accountMenuButton"));
    // With InstantPopup, any press opens the menu; there is no separate arrow area to hit.
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setToolTip(ShellStrings::switchAccountHelp());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(Typography::font(TextStyle::body, QFont::Medium));
    m_menu->setObjectName(QStringLiteral("accountMenu"));
    setMenu(m_menu);
    // The menu is built on each opening, not at construction, so it never shows stale accounts.
    connect(m_menu, &QMenu::aboutToShow, this, &AccountMenuButton::buildMenu);
    refresh();
}

void AccountMenuButton::refresh()
{
    const std::optional<StoredAccount> selected = m_model.selectedAccount();
    const QString label = selected ? selected->email : ShellStrings::signIn();
    // The e-mail is outside text: "&" must show as itself, not mark a shortcut.
    const QString shown = PlainText::escapedForAction(label);
    // The escaped text is compared, so an unchanged title leaves both the text and the accessible
    // name as they are. The accessible name is built from the unescaped label.
    if (text() != shown) {
        setText(shown);
        setAccessibleName(ShellStrings::accountMenuAccessibleName(label));
    }
}

QSize AccountMenuButton::sizeHint() const
{
    // Room on the right for the style's menu arrow, which it draws into the corner.
    return QToolButton::sizeHint() + QSize(14, 0);
}

void AccountMenuButton::buildMenu()
{
    // Actions from the previous opening are dropped first, so entries never pile up.
    m_menu->clear();
    const QList<StoredAccount> &accounts = m_model.state().accounts;
    const QColor iconColor = Palette::color(PaletteColor::accent, palette());
    // With no stored accounts, the menu holds only the two add entries, with no section heading
    // and no separator.
    if (!accounts.isEmpty()) {
        m_menu->addSection(ShellStrings::accountsOnThisMac());
        for (const StoredAccount &account : accounts) {
            // The selected account gets the filled checkmark icon; the others get the person icon.
            const bool selected = m_model.selectedAccountID() == account.id;
            QAction *action =
                m_menu->addAction(SymbolIcon::icon(selected ? QStringLiteral("checkmark.circle.fill")
                                                            : QStringLiteral("person.crop.circle"),
                                                   iconColor),
                                  PlainText::escapedForAction(account.displayName));
            // Each entry's object name is "account:" followed by the account id, so entries can be
            // found by account.
            action->setObjectName(QStringLiteral("account:") + account.id);
            // The account is captured by value, so the signal carries the account as it was when
            // the menu opened.
            connect(action, &QAction::triggered, this, [this, account] { emit accountChosen(account); });
        }
        m_menu->addSeparator();
    }
    QAction *addEngineer = m_menu->addAction(ShellStrings::addEngineerAccount());
    addEngineer->setObjectName(QStringLiteral("addEngineerAccount"));
    connect(addEngineer, &QAction::triggered, this, &AccountMenuButton::addEngineerRequested);
    QAction *addOwner = m_menu->addAction(ShellStrings::addStudioOwner());
    addOwner->setObjectName(QStringLiteral("addStudioOwner"));
    connect(addOwner, &QAction::triggered, this, &AccountMenuButton::addStudioOwnerRequested);
    // The removal entry appears only while an account is selected.
    if (const std::optional<StoredAccount> selected = m_model.selectedAccount()) {
        m_menu->addSeparator();
        // Marked in the danger colour: this entry deletes something.
        QAction *remove = m_menu->addAction(
            SymbolIcon::icon(QStringLiteral("xmark.circle.fill"),
                             Palette::color(PaletteColor::danger, palette())),
            PlainText::escapedForAction(ShellStrings::removeAccountEntry(selected->displayName)));
        remove->setObjectName(QStringLiteral("removeAccount"));
        connect(remove, &QAction::triggered, this,
                [this, account = *selected] { emit removalRequested(account); });
    }
}

} // namespace velbrook

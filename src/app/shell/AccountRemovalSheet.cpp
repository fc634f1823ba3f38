/*
 * Fills the generic removal confirmation with the texts for this account. On confirm, it passes
 * the stored account to the callback the caller supplied. Closing and error reporting are left to
 * the base sheet and the caller.
 */
#include "app/shell/AccountRemovalSheet.h"

#include "app/shell/ShellStrings.h"
#include "ui_kit/PlainText.h"

namespace velbrook {

AccountRemovalSheet::AccountRemovalSheet(StoredAccount account,
                                         std::function<void(const StoredAccount &)> remove, QWidget *parent)
    : RemovalConfirmationSheet({ShellStrings::removalTitle(), ShellStrings::removalMessage(),
                                PlainText::escapedForAction(ShellStrings::removeAccount(account.displayName)),
                                ShellStrings::cancel()},
                               [this] {
                                   // The lambda is created before m_account is set, but it only
                                   // runs on confirm, after construction. An empty callback makes
                                   // confirming do nothing.
                                   if (m_removeAccount) {
                                       m_removeAccount(m_account);
                                   }
                               },
                               parent),
      m_account(std::move(account)), m_removeAccount(std::move(remove))
{
    setObjectName(QStringLiteral("accountRemovalSheet"));
}

} // namespace velbrook

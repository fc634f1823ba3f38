#pragma once

#include "app/views/sheets/RemovalConfirmationSheet.h"
#include "foundation/state/StoredAccount.h"

#include <functional>

namespace velbrook {

// Asks before an account leaves this computer. "Remove" starts the removal and closes the
// sheet at once; the account leaves the window when the model has removed it, and a
// refusal shows in the window's banner.
class AccountRemovalSheet final : public RemovalConfirmationSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountRemovalSheet)

public:
    AccountRemovalSheet(StoredAccount account, std::function<void(const StoredAccount &)> remove,
                        QWidget *parent = nullptr);

    const StoredAccount &account() const { return m_account; }

private:
    StoredAccount m_account;
    std::function<void(const StoredAccount &)> m_removeAccount;
};

} // namespace velbrook

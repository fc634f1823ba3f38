#pragma once

#include "app/views/sheets/ModalSheet.h"
#include "foundation/state/StoredAccount.h"

#include <functional>

class QPushButton;

namespace velbrook {

// Asks before an account leaves this computer. "Remove" starts the removal and closes the
// sheet at once; the account leaves the window when the model has removed it, and a
// refusal shows in the window's banner.
class AccountRemovalSheet final : public ModalSheet {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountRemovalSheet)

public:
    static constexpr int sheetWidth = 420;

    AccountRemovalSheet(StoredAccount account, std::function<void(const StoredAccount &)> remove,
                        QWidget *parent = nullptr);

    const StoredAccount &account() const { return m_account; }

private:
    StoredAccount m_account;
    std::function<void(const StoredAccount &)> m_remove;
};

} // namespace velbrook

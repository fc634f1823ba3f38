#pragma once

#include "foundation/state/StoredAccount.h"

#include <QToolButton>

class QMenu;

namespace velbrook {

class AppModel;

// The toolbar's account menu: the selected account's e-mail (or "Sign In") as its title,
// the accounts on this computer, the two sign-ins and the removal of the selected account.
// The menu is built each time it opens, so the state file read every second never
// disturbs a menu the user is looking at.
class AccountMenuButton final : public QToolButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountMenuButton)

public:
    explicit AccountMenuButton(AppModel &model, QWidget *parent = nullptr);

    // The title and accessible name, from the model.
    void refresh();

    QMenu *accountMenu() const { return m_menu; }

    QSize sizeHint() const override;

signals:
    void accountChosen(const velbrook::StoredAccount &account);
    void addEngineerRequested();
    void addStudioOwnerRequested();
    void removalRequested(const velbrook::StoredAccount &account);

private:
    void buildMenu();

    AppModel &m_model;
    QMenu *m_menu;
};

} // namespace velbrook

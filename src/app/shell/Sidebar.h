#pragma once

#include "app/shell/SidebarDestination.h"
#include "foundation/state/StoredAccount.h"

#include <QWidget>

#include <optional>

class QLabel;
class QListWidget;

namespace velbrook {

class AccountAvatar;
class AppModel;
class AvatarPictureLoader;
class ElidedLabel;
class StatusDot;

// The window's left column: the brand, the three screens (one always selected), a card
// for the selected account and a line on deliveries. It reads the model and changes
// nothing in it; the root view decides what a chosen screen means.
class Sidebar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Sidebar)

public:
    Sidebar(AppModel &model, AvatarPictureLoader &pictures, QWidget *parent = nullptr);

    SidebarDestination destination() const { return m_destination; }
    // Selects the row; destinationChosen() is not emitted.
    void setDestination(SidebarDestination destination);

    // Updates the card and the footer in place from the model.
    void refresh();

    static QString title(SidebarDestination destination);
    static QString symbol(SidebarDestination destination);
    // The footer's line: deliveries running win, then an account that must sign in again.
    static QString footerStatus(bool processingUploads, const std::optional<StoredAccount> &selected);

signals:
    void destinationChosen(velbrook::SidebarDestination destination);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshIcons();
    void selectionChanged();

    AppModel &m_model;
    SidebarDestination m_destination = SidebarDestination::home;
    QListWidget *m_list;
    QWidget *m_accountSection;
    QLabel *m_accountHeading;
    AccountAvatar *m_avatar;
    ElidedLabel *m_accountName;
    ElidedLabel *m_accountDetail;
    StatusDot *m_dot;
    QLabel *m_status;
};

} // namespace velbrook

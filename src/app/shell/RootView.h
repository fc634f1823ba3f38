#pragma once

#include "app/model/SignInIntent.h"
#include "app/shell/ScreenContext.h"
#include "app/shell/ScreenFactory.h"
#include "app/shell/SidebarDestination.h"
#include "foundation/api/SessionFilesDestination.h"
#include "ui_kit/ChangeObserver.h"

#include <QList>
#include <QMainWindow>

#include <memory>
#include <optional>

class QHBoxLayout;
class QSplitter;
class QStackedWidget;

namespace velbrook {

class AccountMenuButton;
class AppModel;
class AvatarPictureLoader;
class BannerOverlay;
class RootSheets;
class SheetPresenter;
class Sidebar;
class UrlOpener;

// The main window: the sidebar beside the screen of the chosen destination (or a
// session's files over it), the account menu in the toolbar, above the content the reason
// this window does not upload (which stays), over the content the model's last error as a
// banner (a click dismisses it), and the sheets the model asks for. It starts the model
// the first time it is shown.
//
// The model's requests (a route, a sign-in, a browser unlock, a code) are acted on once per
// turn of the event loop, after every change of that turn is in: values that pass through
// for an instant open nothing, and nothing is rebuilt on the state reloads of every second.
class RootView final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RootView)

public:
    static constexpr QSize idealSize{1080, 720};
    static constexpr QSize smallestSize{840, 580};
    static QString appName() { return QStringLiteral("Velbrook"); }

    // Everything must outlive the window.
    RootView(AppModel &model, UrlOpener &browser, AvatarPictureLoader &pictures,
             ScreenFactory screens = ScreenFactory::placeholders(), QWidget *parent = nullptr);
    ~RootView() override;

    SidebarDestination destination() const { return m_destination; }
    void setDestination(SidebarDestination destination);

    const QList<SessionFilesDestination> &sessionPath() const { return m_sessionPath; }
    // Pushes a session's files screen, only for the selected account when it has an
    // Engineer profile and is unlocked; otherwise nothing happens.
    void openSessionFiles(const QString &accountID, qint64 bookingID);
    void resetSessionPath();

    void requestSignIn(const SignInIntent &intent);
    // A locked Engineer is unlocked first (the unlock selects it); any other account is
    // selected at once.
    void chooseAccount(const StoredAccount &account);
    void unlockEngineer(const StoredAccount &account);
    void requestAccountRemoval(const StoredAccount &account);

    // The screen the detail column shows now.
    QWidget *detailScreen() const { return m_detailScreen; }
    SheetPresenter &sheets() const { return *m_presenter; }
    RootSheets &rootSheets() const { return *m_rootSheets; }
    const ScreenContext &screenContext() const { return *m_context; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleSync();
    void sync();
    void applyRequestedRoute();
    void showDetail();
    void refreshBanners();
    void placeBanners();

    AppModel &m_model;
    ScreenFactory m_screens;
    SheetPresenter *m_presenter;
    RootSheets *m_rootSheets;
    std::unique_ptr<ScreenContext> m_context;

    Sidebar *m_sidebar;
    AccountMenuButton *m_accountMenu;
    QSplitter *m_splitter;
    QHBoxLayout *m_centralLayout = nullptr;
    QStackedWidget *m_detail;
    QWidget *m_detailScreen = nullptr;
    BannerOverlay *m_uploadsOffBanner;
    BannerOverlay *m_banner;

    SidebarDestination m_destination = SidebarDestination::home;
    QList<SessionFilesDestination> m_sessionPath;
    // What the detail column was last built for: the destination, or the files on top.
    std::optional<SidebarDestination> m_shownDestination;
    std::optional<SessionFilesDestination> m_shownFiles;
    ChangeObserver<std::optional<QString>> m_selectedAccount;
    bool m_syncScheduled = false;
    bool m_started = false;
};

} // namespace velbrook

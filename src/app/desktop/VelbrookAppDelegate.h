#pragma once

#include <QObject>

namespace velbrook {

class AppModel;
class TrayController;
class TrayHost;

// The application's own hooks into the desktop: its icon, set once at launch, and the
// tray icon with the queue panel, installed when the main window shows and a tray exists.
class VelbrookAppDelegate final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VelbrookAppDelegate)

public:
    // `tray` must outlive the delegate.
    explicit VelbrookAppDelegate(TrayHost &tray, QObject *parent = nullptr);
    ~VelbrookAppDelegate() override;

    // Once the app is set up, before its event loop runs.
    void applicationDidFinishLaunching();

    // At each showing of the main window: installs the tray icon at most once, and only
    // when the desktop has a tray now, so that a tray that starts later is used from the
    // next showing on. `model` must outlive the delegate.
    void installMenuBarItem(AppModel &model);

    TrayController *menuBarItem() const { return m_menuBarItem; }

signals:
    void openMainWindowRequested();
    void quitRequested();

private:
    void applyDockIcon();

    TrayHost &m_tray;
    TrayController *m_menuBarItem = nullptr;
};

} // namespace velbrook

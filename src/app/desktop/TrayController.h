#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

class QFrame;

namespace velbrook {

class AppModel;
class MenuBarQueueView;
class TrayHost;

// The app's tray icon: the logo while idle and the upload arrow while a pass runs, a
// click opens the queue panel at the pointer, and its menu opens the window or quits.
class TrayController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayController)

public:
    // Installs the icon in `host` at once. `host` and `model` must outlive the controller.
    TrayController(TrayHost &host, AppModel &model, QObject *parent = nullptr);
    ~TrayController() override;

    // The tray icon's click: opens the panel, or closes it when it is open.
    void togglePanel();

    QWidget &panel() const;
    MenuBarQueueView &queueView() const { return *m_queueView; }
    QMenu &menu() { return m_menu; }

    // Where the panel's top-left corner goes: beside the tray icon under `pointer`, never
    // over it (a second click on the icon must reach the icon), inside `screen`. Below
    // the icon for a tray at the top, above it for one at the bottom, to its side for a
    // tray on a side edge. Where the icon sits is guessed from the pointer alone: the
    // icon geometry desktops report is unreliable.
    static QPoint panelPosition(const QPoint &pointer, const QSize &panel, const QRect &screen);

    // How far from the pointer the icon may reach: its half side, on any common panel.
    static constexpr int iconReach = 24;

signals:
    void openMainWindowRequested();
    void quitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showProcessing(bool processing);

    TrayHost &m_host;
    AppModel &m_model;
    QMenu m_menu;
    std::unique_ptr<QFrame> m_panel;
    MenuBarQueueView *m_queueView;
    std::optional<bool> m_shownProcessing;
    // When the panel last closed. A click on the icon while the panel is open first
    // closes the panel (a popup closes at any click outside it) and then reaches the icon,
    // which must not open it again.
    QElapsedTimer m_panelClosed;
};

} // namespace velbrook

#pragma once

#include <QObject>
#include <QUrl>

class QMainWindow;

namespace velbrook {

class UrlOpener;

// What the app adds to its main window: the File menu ("Open Velbrook on the Web" and
// "Quit"), a signal at each showing, and the way to bring the window back. Closing the
// window only hides it: the app, and any delivery in progress, runs on until Quit.
class MainWindowCommands final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindowCommands)

public:
    // Lives as long as `window`, which owns it. `browser` must outlive the window.
    MainWindowCommands(QMainWindow &window, UrlOpener &browser);

    // Shows the window, restored from minimised, in front and with focus.
    void bringForward();

    // The web app on the built-in site root: the configured API address may be a local
    // server, but the web app lives on the service's own site.
    static QUrl webAppURL();

signals:
    // At every showing, the first included, once the window's own show handling has run.
    void shown();
    void quitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMainWindow &m_window;
    UrlOpener &m_browser;
};

} // namespace velbrook

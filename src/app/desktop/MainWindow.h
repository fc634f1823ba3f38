#pragma once

#include <QMainWindow>
#include <QUrl>

namespace velbrook {

class UrlOpener;

// The app's one window ("main"). Closing it only hides it: the app, and any delivery in
// progress, runs on until Quit.
class MainWindow final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    // `content` becomes the window's; `browser` must outlive the window.
    MainWindow(UrlOpener &browser, QWidget *content, QWidget *parent = nullptr);

    // Shows the window, restored from minimised, in front and with focus.
    void bringForward();

    // The web app on the built-in site root: the configured API address may be a local
    // server, but the web app lives on the service's own site.
    static QUrl webAppURL();

signals:
    // At every showing, the first included.
    void shown();
    void quitRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    UrlOpener &m_browser;
};

} // namespace velbrook

/*
 * Builds the app's main window around a given content widget and adds a File menu. Its actions
 * open the web app in the browser or raise quitRequested, and the window emits shown after each
 * show event. webAppURL derives the web address from the configured API base, and bringForward
 * restores, raises and focuses the window.
 */
#include "app/desktop/MainWindow.h"

#include "app/desktop/DesktopStrings.h"
#include "foundation/base/VelbrookConfiguration.h"
#include "platform/UrlOpener.h"

#include <QAction>
#include <QMenuBar>

namespace velbrook {

MainWindow::MainWindow(UrlOpener &browser, QWidget *content, QWidget *parent)
    : QMainWindow(parent), m_browser(browser)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(DesktopStrings::appName());
    resize(1080, 720);
    // The window takes ownership of content as its central widget.
    setCentralWidget(content);

    QMenu *file = menuBar()->addMenu(DesktopStrings::fileMenu());
    file->setObjectName(QStringLiteral("fileMenu"));
    QAction *openWeb = file->addAction(DesktopStrings::openOnTheWeb(), this, [this] {
        // Whether a browser took it changes nothing here: there is nothing to retry.
        m_browser.open(webAppURL());
    });
    openWeb->setObjectName(QStringLiteral("openWebAction"));
    openWeb->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    file->addSeparator();
    QAction *quit = file->addAction(DesktopStrings::quit(), this, &MainWindow::quitRequested);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

QUrl MainWindow::webAppURL()
{
    QUrl url = VelbrookConfiguration::defaultAPIBaseURL();
    QString path = url.path();
    // The base path gets exactly one trailing slash before "app" is appended: "/v1" becomes
    // "/v1/app", "/v1/" also becomes "/v1/app", and an empty path becomes "/app".
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    url.setPath(path + QStringLiteral("app"));
    return url;
}

void MainWindow::bringForward()
{
    // A minimised window needs showNormal to come back; show alone would leave it minimised.
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    emit shown();
}

} // namespace velbrook

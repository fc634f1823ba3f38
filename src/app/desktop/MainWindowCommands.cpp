#include "app/desktop/MainWindowCommands.h"

#include "app/desktop/DesktopStrings.h"
#include "app/views/components/BrowserFailureAlert.h"
#include "foundation/base/VelbrookConfiguration.h"
#include "platform/UrlOpener.h"

#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>

namespace velbrook {

MainWindowCommands::MainWindowCommands(QMainWindow &window, UrlOpener &browser)
    : QObject(&window), m_window(window), m_browser(browser)
{
    QMenu *file = m_window.menuBar()->addMenu(DesktopStrings::fileMenu());
    file->setObjectName(QStringLiteral("fileMenu"));
    QAction *openWeb = file->addAction(DesktopStrings::openOnTheWeb(), this, [this] {
        // A page that no browser took is said so, with its address to copy, over the window.
        BrowserFailureAlert::openPage(m_browser, webAppURL(), &m_window);
    });
    openWeb->setObjectName(QStringLiteral("openWebAction"));
    openWeb->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    file->addSeparator();
    QAction *quit = file->addAction(DesktopStrings::quit(), this, &MainWindowCommands::quitRequested);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_window.installEventFilter(this);
}

QUrl MainWindowCommands::webAppURL()
{
    QUrl url = VelbrookConfiguration::defaultAPIBaseURL();
    QString path = url.path();
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    url.setPath(path + QStringLiteral("app"));
    return url;
}

void MainWindowCommands::bringForward()
{
    if (m_window.isMinimized()) {
        m_window.showNormal();
    } else {
        m_window.show();
    }
    m_window.raise();
    m_window.activateWindow();
}

bool MainWindowCommands::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window && event->type() == QEvent::Show) {
        // A filter sees the event before the window does: the signal waits for the window
        // to finish its own showing (the root view starts the model there).
        QMetaObject::invokeMethod(this, &MainWindowCommands::shown, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velbrook

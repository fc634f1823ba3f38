#include "app/desktop/VelbrookAppDelegate.h"

#include "app/desktop/TrayController.h"
#include "app/desktop/TrayHost.h"
#include "ui_kit/SymbolIcon.h"

#include <QGuiApplication>
#include <QLoggingCategory>

namespace velbrook {

namespace {
Q_LOGGING_CATEGORY(lcAppIcon, "app-icon")
} // namespace

VelbrookAppDelegate::VelbrookAppDelegate(TrayHost &tray, QObject *parent) : QObject(parent), m_tray(tray)
{}

VelbrookAppDelegate::~VelbrookAppDelegate() = default;

void VelbrookAppDelegate::applicationDidFinishLaunching()
{
    applyDockIcon();
}

void VelbrookAppDelegate::applyDockIcon()
{
    // Every size up to 512 pixels, so the window list, the task switcher and the dock of
    // the desktop each get a sharp picture.
    QGuiApplication::setWindowIcon(SymbolIcon::appIcon());
    qCInfo(lcAppIcon) << "Gave the running app its Velbrook icon at every size up to 512 pixels.";
}

void VelbrookAppDelegate::installMenuBarItem(AppModel &model)
{
    if (m_menuBarItem || !m_tray.isAvailable()) {
        return;
    }
    m_menuBarItem = new TrayController(m_tray, model, this);
    connect(m_menuBarItem, &TrayController::openMainWindowRequested, this,
            &VelbrookAppDelegate::openMainWindowRequested);
    connect(m_menuBarItem, &TrayController::quitRequested, this, &VelbrookAppDelegate::quitRequested);
}

} // namespace velbrook

#include "app/desktop/VelbrookAppDelegate.h"

#include "app/desktop/TrayController.h"
#include "app/desktop/TrayHost.h"
#include "ui_kit/SymbolIcon.h"

#include <QGuiApplication>

namespace velbrook {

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
    // the desktop each get a sharp picture. Nothing is logged: the icon is drawn by the
    // app itself and cannot fail to be set, so a line at every start would tell nothing.
    QGuiApplication::setWindowIcon(SymbolIcon::appIcon());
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

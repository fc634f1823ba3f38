#include "app/desktop/SystemTrayHost.h"

#include "ui_kit/Palette.h"
#include "ui_kit/SymbolIcon.h"

#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace velbrook {

SystemTrayHost::SystemTrayHost() = default;

SystemTrayHost::~SystemTrayHost() = default;

bool SystemTrayHost::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QSystemTrayIcon &SystemTrayHost::icon()
{
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>();
    }
    return *m_icon;
}

void SystemTrayHost::install(QMenu &menu, std::function<void()> clicked)
{
    QSystemTrayIcon &trayIcon = icon();
    trayIcon.setContextMenu(&menu);
    QObject::connect(&trayIcon, &QSystemTrayIcon::activated, &trayIcon,
                     [clicked = std::move(clicked)](QSystemTrayIcon::ActivationReason reason) {
                         // A double click arrives as a click first; the context menu opens by itself.
                         if (reason == QSystemTrayIcon::Trigger) {
                             clicked();
                         }
                     });
    trayIcon.show();
}

void SystemTrayHost::setImage(const QString &symbol, const QString &label)
{
    // Panels are light on some desktops and dark on others: the brand's gold reads on both,
    // where the text colour of our own palette may vanish into the panel.
    const QColor color = Palette::color(PaletteColor::accent, QGuiApplication::palette());
    icon().setIcon(SymbolIcon::icon(symbol, color));
    icon().setToolTip(label);
}

} // namespace velbrook

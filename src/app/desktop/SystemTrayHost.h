/*
 * Implements TrayHost over a single QSystemTrayIcon, which icon() creates on first use and the
 * host owns. install and setImage both go through icon(), so either may come first.
 */
#pragma once

#include "app/desktop/TrayHost.h"

#include <memory>

class QSystemTrayIcon;

namespace velbrook {

// The tray of the running desktop, through QSystemTrayIcon.
class SystemTrayHost final : public TrayHost {
public:
    SystemTrayHost();
    ~SystemTrayHost() override;

    bool isAvailable() const override;
    void install(QMenu &menu, std::function<void()> clicked) override;
    void setImage(const QString &symbol, const QString &label) override;

private:
    QSystemTrayIcon &icon();

    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace velbrook

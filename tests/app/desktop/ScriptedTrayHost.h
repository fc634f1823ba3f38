#pragma once

#include "app/desktop/TrayHost.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace velbrook::test {

// A tray the test switches on and off, clicks, and reads the images of.
class ScriptedTrayHost final : public TrayHost {
public:
    bool isAvailable() const override { return available; }

    void install(QMenu &installedMenu, std::function<void()> clicked) override
    {
        ++installs;
        menu = &installedMenu;
        click = std::move(clicked);
    }

    void setImage(const QString &symbol, const QString &label) override { images.append({symbol, label}); }

    bool available = true;
    int installs = 0;
    QMenu *menu = nullptr;
    std::function<void()> click;
    QList<QPair<QString, QString>> images;
};

} // namespace velbrook::test

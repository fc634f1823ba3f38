#pragma once

#include <QString>

#include <functional>

class QMenu;

namespace velbrook {

// The desktop's tray as the tray controller uses it: SystemTrayHost in the app, a
// scripted one in tests.
class TrayHost {
public:
    virtual ~TrayHost() = default;

    // Whether the desktop shows tray icons now. Many do not (GNOME without an extension,
    // Xvfb, offscreen), and a panel may start after the app did.
    virtual bool isAvailable() const = 0;

    // Puts the icon into the tray with `menu` (not owned; it must outlive the host's use
    // of it) as its context menu; a click on the icon runs `clicked`.
    virtual void install(QMenu &menu, std::function<void()> clicked) = 0;

    // The icon's image, one of the kit's symbols, and the text that names it.
    virtual void setImage(const QString &symbol, const QString &label) = 0;
};

} // namespace velbrook

#pragma once

#include "app/shell/SidebarDestination.h"
#include "foundation/api/SessionFilesDestination.h"

#include <functional>

class QWidget;

namespace velbrook {

struct ScreenContext;

// Builds the screens of the detail column, one new screen each time one is shown: the
// composition root fills in the real screens, tests their own.
struct ScreenFactory {
    using Screen = std::function<QWidget *(const ScreenContext &context)>;
    // `goBack` leaves the files screen for the sidebar's screen.
    using SessionFilesScreen =
        std::function<QWidget *(const ScreenContext &context, const SessionFilesDestination &destination,
                                std::function<void()> goBack)>;

    Screen home;
    Screen deliveries;
    Screen studio;
    SessionFilesScreen sessionFiles;

    const Screen &screen(SidebarDestination destination) const;

    // A titled empty page for every screen.
    static ScreenFactory placeholders();
};

} // namespace velbrook

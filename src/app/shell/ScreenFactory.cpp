/*
 * Picks the builder for a sidebar destination and supplies a default factory whose builders return
 * titled placeholder pages. The root view calls screen() each time it rebuilds its detail column
 * and falls back to an empty page when the builder it gets back is empty; placeholders() fills all
 * four builders.
 */
#include "app/shell/ScreenFactory.h"

#include "app/shell/PlaceholderScreen.h"
#include "app/shell/ShellStrings.h"

namespace velbrook {

const ScreenFactory::Screen &ScreenFactory::screen(SidebarDestination destination) const
{
    switch (destination) {
    case SidebarDestination::deliveries:
        return deliveries;
    case SidebarDestination::studio:
        return studio;
    // Home, and any value no case above matches, falls through to the home builder.
    case SidebarDestination::home:
        break;
    }
    return home;
}

ScreenFactory ScreenFactory::placeholders()
{
    ScreenFactory factory;
    factory.home = [](const ScreenContext &) {
        return new PlaceholderScreen(QStringLiteral("home"), ShellStrings::sessions());
    };
    factory.deliveries = [](const ScreenContext &) {
        return new PlaceholderScreen(QStringLiteral("deliveries"), ShellStrings::deliveries());
    };
    factory.studio = [](const ScreenContext &) {
        return new PlaceholderScreen(QStringLiteral("studio"), ShellStrings::studioMac());
    };
    // The goBack callback goes unused, and the booking goes into the object name: booking 42 gives
    // "sessionFiles:42".
    factory.sessionFiles = [](const ScreenContext &, const SessionFilesDestination &destination,
                              const std::function<void()> &) {
        return new PlaceholderScreen(QStringLiteral("sessionFiles:") + QString::number(destination.bookingID),
                                     ShellStrings::sessionFiles());
    };
    return factory;
}

} // namespace velbrook

/*
 * Maps each sidebar destination to its stored text and back. The reverse lookup walks the fixed
 * list in sidebar order and compares each destination's text, so both directions rest on the one
 * switch below.
 */
#include "app/shell/SidebarDestination.h"

namespace velbrook {

QString rawValue(SidebarDestination destination)
{
    switch (destination) {
    case SidebarDestination::home:
        return QStringLiteral("home");
    case SidebarDestination::deliveries:
        return QStringLiteral("deliveries");
    case SidebarDestination::studio:
        return QStringLiteral("studio");
    }
    // Only reached for a value outside the enum; it gives an empty string that no lookup will
    // match.
    return {};
}

std::optional<SidebarDestination> sidebarDestinationFromRaw(const QString &raw)
{
    for (const SidebarDestination destination : allSidebarDestinations()) {
        // The comparison is exact and case-sensitive, so "Home" or " home" gives nullopt.
        if (rawValue(destination) == raw) {
            return destination;
        }
    }
    return std::nullopt;
}

const QList<SidebarDestination> &allSidebarDestinations()
{
    // Built once, on the first call, and returned by reference every time after.
    static const QList<SidebarDestination> all{SidebarDestination::home, SidebarDestination::deliveries,
                                               SidebarDestination::studio};
    return all;
}

} // namespace velbrook

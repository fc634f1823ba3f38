#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace velbrook {

// The screens of the detail column, in the sidebar's order.
enum class SidebarDestination { home, deliveries, studio };

QString rawValue(SidebarDestination destination);
// Exactly "home", "deliveries" or "studio"; nothing for any other text.
std::optional<SidebarDestination> sidebarDestinationFromRaw(const QString &raw);
const QList<SidebarDestination> &allSidebarDestinations();

} // namespace velbrook

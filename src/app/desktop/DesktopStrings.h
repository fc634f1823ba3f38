/*
 * Returns each fixed shell text as a new QString built from a literal. Only activeDeliveries
 * assembles its text, from a count it is given.
 */
#pragma once

#include <QString>

// Every text of the app's shell (window menu, tray and queue panel), word for word.
namespace velbrook::DesktopStrings {

inline QString appName()
{
    return QStringLiteral("Velbrook");
}
inline QString fileMenu()
{
    return QStringLiteral("&File");
}
inline QString openOnTheWeb()
{
    return QStringLiteral("Open Velbrook on the Web");
}
inline QString quit()
{
    return QStringLiteral("Quit");
}
inline QString openVelbrook()
{
    return QStringLiteral("Open Velbrook");
}
inline QString deliveringFiles()
{
    return QStringLiteral("Velbrook — Delivering files");
}
inline QString emptyQueue()
{
    return QStringLiteral("Share a file from Finder to start a session delivery.");
}
inline QString extensionReady()
{
    return QStringLiteral("Finder extension ready");
}
// The plural depends on the count alone: 1 gives "1 active delivery", while 0 and 2 give "0 active
// deliveries" and "2 active deliveries".
inline QString activeDeliveries(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" active deliver") +
           (count == 1 ? QStringLiteral("y") : QStringLiteral("ies"));
}

} // namespace velbrook::DesktopStrings

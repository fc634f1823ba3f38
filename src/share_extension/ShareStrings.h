#pragma once

#include <QString>

// Every text the share tool shows, word for word.
namespace velbrook::ShareStrings {

inline QString chooseAtLeastOneFile()
{
    return QStringLiteral("Choose at least one file to send.");
}
inline QString notASupportedItem()
{
    return QStringLiteral("This Finder item is not a supported file.");
}
inline QString fileNotProvided()
{
    return QStringLiteral("Finder did not provide the selected file.");
}
inline QString notASupportedSessionFile(const QString &name)
{
    return name + QStringLiteral(" is not a supported session file.");
}
inline QString notARegularFile(const QString &name)
{
    return name + QStringLiteral(" is not a regular file.");
}
inline QString emptyFile(const QString &name)
{
    return name + QStringLiteral(" is empty.");
}
inline QString overLimit(const QString &name, const QString &limitLabel)
{
    return name + QStringLiteral(" is larger than the ") + limitLabel + QStringLiteral(" limit.");
}
inline QString sessionFile()
{
    return QStringLiteral("Session file");
}

inline QString accountLocked()
{
    return QStringLiteral("This account has locked. Sign in again to continue.");
}
inline QString unlockBeforeSending()
{
    return QStringLiteral("Unlock this account again before sending files.");
}
inline QString savedInQueue()
{
    return QStringLiteral(
        "Your files are saved in the queue. Open Velbrook from Applications to continue the delivery.");
}
inline QString appCouldNotOpen()
{
    return QStringLiteral("Velbrook for Mac could not be opened. Open it from Applications and try again.");
}
inline QString secureSignInUnavailable()
{
    return QStringLiteral("Velbrook could not open secure sign-in.");
}
inline QString deliveryNotPrepared()
{
    return QStringLiteral("Velbrook could not prepare this delivery.");
}

} // namespace velbrook::ShareStrings

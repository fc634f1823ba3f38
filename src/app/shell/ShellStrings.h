/*
 * Inline functions that each return one fixed text of the main window's frame, built fresh as a
 * QString on every call, so that callers such as the sidebar share one spelling. Two of them wrap
 * a name the caller passes in. The brand text here is a literal of its own, apart from
 * RootView::appName().
 */
#pragma once

#include <QString>

// Every text the main window's frame shows, word for word.
namespace velbrook::ShellStrings {

inline QString velbrook()
{
    return QStringLiteral("Velbrook");
}
inline QString forMac()
{
    return QStringLiteral("for Mac");
}
inline QString sessions()
{
    return QStringLiteral("Sessions");
}
inline QString deliveries()
{
    return QStringLiteral("Deliveries");
}
inline QString studioMac()
{
    return QStringLiteral("Studio Mac");
}
inline QString activeEngineer()
{
    // These two headings are written in capitals in the source and are shown as they stand; the
    // sidebar picks this one when the account has any Engineer profiles and activeAccount()
    // otherwise.
    return QStringLiteral("ACTIVE ENGINEER");
}
inline QString activeAccount()
{
    return QStringLiteral("ACTIVE ACCOUNT");
}
inline QString locked()
{
    return QStringLiteral("Locked");
}
inline QString deliveringFiles()
{
    return QStringLiteral("Delivering files");
}
inline QString finderExtensionReady()
{
    return QStringLiteral("Finder extension ready");
}
inline QString signInToReconnect()
{
    return QStringLiteral("Sign in to reconnect");
}

inline QString signIn()
{
    return QStringLiteral("Sign In");
}
inline QString switchAccountHelp()
{
    return QStringLiteral("Switch Velbrook account");
}
// The label is appended as given: "Studio A" gives "Account: Studio A".
inline QString accountMenuAccessibleName(const QString &label)
{
    return QStringLiteral("Account: ") + label;
}
inline QString accountsOnThisMac()
{
    return QStringLiteral("Accounts on This Mac");
}
inline QString addEngineerAccount()
{
    return QStringLiteral("Add Engineer Account…");
}
inline QString addStudioOwner()
{
    return QStringLiteral("Add Studio Owner…");
}
// Ends in an ellipsis character, unlike removeAccount(), which builds the same words without it.
inline QString removeAccountEntry(const QString &displayName)
{
    return QStringLiteral("Remove ") + displayName + QStringLiteral("…");
}

inline QString removalTitle()
{
    return QStringLiteral("Remove this account from the Mac?");
}
inline QString removalMessage()
{
    return QStringLiteral(
        "The saved Velbrook session will be removed from Keychain. Delivered receipts stay on this Mac.");
}
inline QString removeAccount(const QString &displayName)
{
    return QStringLiteral("Remove ") + displayName;
}
inline QString cancel()
{
    return QStringLiteral("Cancel");
}

inline QString sessionFiles()
{
    return QStringLiteral("Session files");
}

} // namespace velbrook::ShellStrings

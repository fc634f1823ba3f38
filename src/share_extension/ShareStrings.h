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

} // namespace velbrook::ShareStrings

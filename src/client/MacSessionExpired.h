#pragma once

#include <QString>

#include <exception>

namespace velbrook {

// The account's saved session is gone (no token, or its refresh was refused): the
// account must sign in again. Callers recognise it by its type.
class MacSessionExpired : public std::exception {
public:
    static QString description()
    {
        return QStringLiteral("Your saved session has expired. Sign in again to reconnect this Mac.");
    }

    QString errorDescription() const { return description(); }
    const char *what() const noexcept override;
};

} // namespace velbrook

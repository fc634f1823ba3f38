#pragma once

#include "foundation/keychain/SessionTokenVault.h"
#include "foundation/base/VelbrookError.h"

#include <QHash>

namespace velbrook::test {

// A token vault in memory that keeps the encoded bytes, as the keychain does, so a
// damaged item fails to decode on load just as a real one would.
class MemoryTokenVault final : public SessionTokenVault {
public:
    QHash<QString, QByteArray> items;
    bool failSaves = false;
    int saves = 0;

    std::optional<AuthTokenBundle> token(const QString &accountID) const
    {
        return items.contains(accountID) ? std::optional(AuthTokenBundle::decode(items.value(accountID)))
                                         : std::nullopt;
    }
    void put(const AuthTokenBundle &bundle, const QString &accountID)
    {
        items.insert(accountID, bundle.encoded());
    }

    QCoro::Task<std::optional<AuthTokenBundle>> loadToken(QString accountID) override
    {
        co_return token(accountID);
    }
    QCoro::Task<> saveToken(AuthTokenBundle bundle, QString accountID) override
    {
        ++saves;
        if (failSaves) {
            throw VelbrookError::storage(QStringLiteral("The keychain refused the item."));
        }
        put(bundle, accountID);
        co_return;
    }
    QCoro::Task<> deleteToken(QString accountID) override
    {
        items.remove(accountID);
        co_return;
    }
};

} // namespace velbrook::test

#pragma once

#include "foundation/keychain/AuthTokenBundle.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace velbrook {

// Where an account's tokens are kept. The client holds its store only through
// this interface so tests can hand it a double.
class SessionTokenVault {
public:
    virtual ~SessionTokenVault() = default;

    virtual QCoro::Task<std::optional<AuthTokenBundle>> loadToken(QString accountID) = 0;
    virtual QCoro::Task<> saveToken(AuthTokenBundle token, QString accountID) = 0;
    virtual QCoro::Task<> deleteToken(QString accountID) = 0;
};

} // namespace velbrook

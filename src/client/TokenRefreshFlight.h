#pragma once

#include "foundation/keychain/AuthTokenBundle.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace velbrook {

// The outcome of one refresh grant, shared by every caller that asked for the same
// account's refresh while it ran. Callers keep the flight alive while they wait.
class TokenRefreshFlight : public QObject {
    Q_OBJECT

public:
    TokenRefreshFlight() = default;

    void finish(AuthTokenBundle token);
    void fail(std::exception_ptr error);

    // The new token, or the grant's failure rethrown.
    QCoro::Task<AuthTokenBundle> result();

signals:
    void finished();

private:
    bool m_done = false;
    std::optional<AuthTokenBundle> m_token;
    std::exception_ptr m_error;
};

} // namespace velbrook

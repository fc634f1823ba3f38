#include "client/TokenRefreshFlight.h"

#include <QCoro/QCoroSignal>

namespace velbrook {

void TokenRefreshFlight::finish(AuthTokenBundle token)
{
    m_token = std::move(token);
    m_done = true;
    emit finished();
}

void TokenRefreshFlight::fail(std::exception_ptr error)
{
    m_error = std::move(error);
    m_done = true;
    emit finished();
}

QCoro::Task<AuthTokenBundle> TokenRefreshFlight::result()
{
    if (!m_done) {
        co_await qCoro(this, &TokenRefreshFlight::finished);
    }
    if (m_error) {
        std::rethrow_exception(m_error);
    }
    // QCoro moves from a non-const lvalue given to co_return; every waiter needs the token.
    co_return AuthTokenBundle(*m_token);
}

} // namespace velbrook

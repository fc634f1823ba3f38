#include "client/OAuthWebSession.h"

#include "foundation/base/VelbrookError.h"
#include "platform/AppUrlRouter.h"
#include "platform/UrlOpener.h"

#include <coroutine>
#include <utility>

namespace velbrook {

// One started sign-in. Shared with the waiting coroutine, so its outcome survives the
// session object; `ended` makes every way out after the first a no-op.
struct OAuthWebSession::Attempt {
    bool ended = false;
    std::optional<QString> callback;
    QString failure;
    std::coroutine_handle<> waiter;
};

struct OAuthWebSession::Awaiter {
    std::shared_ptr<Attempt> attempt;

    bool await_ready() const noexcept { return attempt->ended; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { attempt->waiter = handle; }
    QString await_resume() const
    {
        if (!attempt->callback) {
            throw VelbrookError::authentication(attempt->failure);
        }
        return *attempt->callback;
    }
};

OAuthWebSession::OAuthWebSession(AppUrlRouter &router, UrlOpener &opener, std::chrono::milliseconds timeout,
                                 QObject *parent)
    : QObject(parent), m_router(&router), m_opener(opener)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(timeout);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_attempt) {
            finish(m_attempt, std::nullopt, QStringLiteral("Secure sign-in did not return to Velbrook."));
        }
    });
}

OAuthWebSession::~OAuthWebSession()
{
    // The waiting caller must not hang on a sign-in nobody can finish any more.
    cancel();
}

QCoro::Task<QString> OAuthWebSession::authenticate(QUrl page)
{
    if (m_attempt) {
        throw VelbrookError::authentication(
            QStringLiteral("Another secure sign-in is already open. Finish or cancel it first."));
    }
    auto attempt = std::make_shared<Attempt>();
    m_attempt = attempt;
    // Registered before the browser opens, so that even an instant callback finds it.
    if (m_router) {
        m_router->setWebSignInHandler(
            this, [this, attempt](const AppUrl &callback) { finish(attempt, callback.text(), QString()); });
    }
    m_timer.start();
    if (m_router) {
        present(this, &m_opener, page, attempt);
    } else {
        finish(attempt, std::nullopt, notPresentedMessage());
    }
    Awaiter awaiter{attempt};
    co_return co_await awaiter;
}

QCoro::Task<> OAuthWebSession::present(QPointer<OAuthWebSession> self, UrlOpener *opener, QUrl page,
                                       std::shared_ptr<Attempt> attempt)
{
    bool presented = false;
    try {
        QCoro::Task<bool> opening = opener->open(page);
        presented = co_await std::move(opening);
    } catch (...) {
    }
    // A cancel or the time-out may have ended the sign-in while the browser was asked.
    if (!presented && self) {
        self->finish(attempt, std::nullopt, notPresentedMessage());
    }
}

QString OAuthWebSession::notPresentedMessage()
{
    return QStringLiteral("Secure sign-in could not be presented.");
}

QString OAuthWebSession::cancelledMessage()
{
    return QStringLiteral("Sign in was cancelled.");
}

void OAuthWebSession::cancel()
{
    if (m_attempt) {
        finish(m_attempt, std::nullopt, cancelledMessage());
    }
}

void OAuthWebSession::finish(std::shared_ptr<Attempt> attempt, std::optional<QString> callback,
                             QString failure)
{
    if (attempt->ended) {
        return;
    }
    attempt->ended = true;
    attempt->callback = std::move(callback);
    attempt->failure = std::move(failure);
    if (m_attempt == attempt) {
        m_attempt.reset();
        m_timer.stop();
        if (m_router) {
            m_router->clearWebSignInHandler();
        }
    }
    // Idle again before the caller goes on, so it may start the next sign-in at once.
    if (const auto waiter = std::exchange(attempt->waiter, {})) {
        waiter.resume();
    }
}

} // namespace velbrook

// Token lifecycle: handing out fresh tokens, refresh grants, committing a sign-in and
// signing out.
#include "client/MacSessionExpired.h"
#include "client/TokenRefreshFlight.h"
#include "client/VelbrookClient.h"
#include "foundation/keychain/SessionTokenVault.h"
#include "foundation/store/SharedStore.h"

namespace velbrook {

namespace {

VelbrookError signInNotConfigured()
{
    return VelbrookError::configuration(QStringLiteral("Velbrook sign-in is not configured."));
}

VelbrookError signOutFailed()
{
    return VelbrookError::network(QStringLiteral(
        "The account could not be signed out securely. Connect to the internet and try again."));
}

// The body of a refused grant; only its "code" matters.
std::optional<QString> authFailureCode(const QByteArray &body)
{
    // A body that does not parse, or that has no code, yields nullopt, and tokenGrant then shows
    // its generic refusal message.
    try {
        return JSONFields(parseJSONObject(body), QStringLiteral("AuthFailure"))
            .optionalString(QStringLiteral("code"));
    } catch (const JSONDecodingError &) {
        return std::nullopt;
    }
}

} // namespace

// Only decoding errors become "no token"; other errors from the vault reach the caller.
QCoro::Task<std::optional<AuthTokenBundle>> VelbrookClient::loadSavedToken(QString accountID)
{
    try {
        co_return co_await m_vault->loadToken(accountID);
    } catch (const JSONDecodingError &) {
        // A damaged item would otherwise block sign-in and sign-out for good.
    }
    co_return std::nullopt;
}

// A missing token marks the account for re-authentication. A saved token is returned as is only
// while its expiry lies beyond freshnessMarginSeconds; with a margin of 60, a token with 90
// seconds left is used and one with 30 is refreshed.
QCoro::Task<AuthTokenBundle> VelbrookClient::validAccessToken(QString accountID)
{
    const std::optional<AuthTokenBundle> token = co_await loadSavedToken(accountID);
    if (!token) {
        m_store->markNeedsReauthentication(accountID);
        throw MacSessionExpired();
    }
    if (m_clock->now().msecsTo(token->expiresAt) > freshnessMarginSeconds * 1000) {
        co_return *token;
    }
    co_return co_await refresh(*token, accountID);
}

QCoro::Task<AuthTokenBundle> VelbrookClient::refresh(AuthTokenBundle token, QString accountID)
{
    // Refusals through this path always mark the account as needing re-authentication.
    co_return co_await sharedRefresh(std::move(token), std::move(accountID), true);
}

QCoro::Task<AuthTokenBundle> VelbrookClient::sharedRefresh(AuthTokenBundle token, QString accountID,
                                                           bool markWhenRefused)
{
    // A refresh already running for this account is joined: concurrent callers share its result or
    // exception instead of spending the single-use refresh token twice.
    if (const auto running = m_refreshes.value(accountID)) {
        co_return co_await running->result();
    }
    // A refresh token is single-use: a caller that still holds the one just spent gets
    // its replacement rather than a grant that the Auth API would refuse.
    const auto rotation = m_rotations.constFind(accountID);
    // A replacement that is still fresh is handed out directly; a stale one becomes the starting
    // point, so its own refresh token is spent instead.
    if (rotation != m_rotations.constEnd() && rotation->usedRefreshToken == token.refreshToken) {
        if (m_clock->now().msecsTo(rotation->replacement.expiresAt) > freshnessMarginSeconds * 1000) {
            co_return rotation->replacement;
        }
        token = rotation->replacement;
    }
    const auto flight = std::make_shared<TokenRefreshFlight>();
    // Registered before the first suspension, so any caller arriving during the grant finds this
    // flight.
    m_refreshes.insert(accountID, flight);
    std::exception_ptr failure;
    std::optional<AuthTokenBundle> renewed;
    try {
        renewed = co_await runRefresh(token, accountID, markWhenRefused);
    } catch (...) {
        failure = std::current_exception();
    }
    // Removed before the flight is settled, so a caller that starts a new refresh after being
    // woken does not join a finished flight.
    m_refreshes.remove(accountID);
    if (failure) {
        flight->fail(failure);
        std::rethrow_exception(failure);
    }
    flight->finish(*renewed);
    co_return *renewed;
}

QCoro::Task<AuthTokenBundle> VelbrookClient::runRefresh(AuthTokenBundle token, QString accountID,
                                                        bool markWhenRefused)
{
    const MacConfiguration configuration = co_await loadConfiguration(false);
    const auto url = authAddress(configuration, QStringLiteral("token"),
                                 {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}});
    if (!url) {
        throw signInNotConfigured();
    }
    const QMap<QString, QString> body{{QStringLiteral("refresh_token"), token.refreshToken}};
    std::optional<AuthTokenBundle> renewed;
    try {
        renewed = co_await tokenGrant(*url, configuration.supabaseAnonKey, body);
    } catch (const MacSessionExpired &) {
    }
    if (!renewed) {
        // The other program may have spent this refresh token on a pair of its own.
        const std::optional<AuthTokenBundle> saved = co_await loadSavedToken(accountID);
        // The saved pair counts only if it is a different pair for the same user and has not yet
        // expired (no freshness margin applies here).
        if (saved && saved->refreshToken != token.refreshToken && saved->user.id == accountID &&
            saved->expiresAt > m_clock->now()) {
            co_return *saved;
        }
        if (markWhenRefused) {
            m_store->markNeedsReauthentication(accountID);
        }
        throw MacSessionExpired();
    }
    if (renewed->user.id != accountID) {
        throw VelbrookError::authentication(QStringLiteral("The saved account session is invalid."));
    }
    // The rotation is recorded only after the vault save succeeds; if saving throws, no rotation
    // is kept.
    co_await m_vault->saveToken(*renewed, accountID);
    // One rotation per account, overwritten on each refresh.
    m_rotations.insert(accountID, Rotation{token.refreshToken, *renewed});
    co_return *renewed;
}

QCoro::Task<AuthTokenBundle> VelbrookClient::tokenGrant(QUrl url, QString anonKey,
                                                        QMap<QString, QString> body)
{
    // A body holding refresh_token marks a refresh grant; this decides whether refusals become
    // MacSessionExpired or user messages.
    const bool isRefresh = body.contains(QStringLiteral("refresh_token"));
    QJsonObject object;
    for (auto it = body.cbegin(); it != body.cend(); ++it) {
        object.insert(it.key(), it.value());
    }
    HttpExchange exchange{QNetworkRequest(url)};
    exchange.method = "POST";
    exchange.timeout = m_timeouts.tokenGrant;
    exchange.request.setRawHeader("Content-Type", "application/json");
    exchange.request.setRawHeader("Accept", "application/json");
    exchange.request.setRawHeader("apikey", anonKey.toUtf8());
    exchange.body = makeJSONEncoder().encode(object);

    const auto unreachable = [] {
        return VelbrookError::network(QStringLiteral(
            "Velbrook could not reach the sign-in service. Check your connection and try again."));
    };
    HttpResponse response;
    try {
        response = co_await transmit(std::move(exchange));
    } catch (...) {
        throw unreachable();
    }
    const int status = response.status;
    if (status >= 200 && status <= 299) {
        try {
            // A 2xx answer whose body cannot be decoded is reported as the same unreachable error
            // as a transport failure.
            co_return AuthTokenBundle::decode(response.body, *m_clock);
        } catch (const JSONDecodingError &) {
        }
        throw unreachable();
    }
    if (status == 429) {
        throw VelbrookError::authentication(
            QStringLiteral("Too many sign-in attempts. Wait a few minutes and try again."));
    }
    // For a refresh, these statuses mean the session is over; runRefresh catches this and checks
    // the vault before giving up.
    if (status == 400 || status == 401 || status == 422) {
        if (isRefresh) {
            throw MacSessionExpired();
        }
        const std::optional<QString> code = authFailureCode(response.body);
        if (code == QLatin1String("email_not_confirmed")) {
            throw VelbrookError::authentication(QStringLiteral(
                "Confirm your email using the link from Velbrook, then try signing in again."));
        }
        if (code == QLatin1String("invalid_credentials")) {
            throw VelbrookError::authentication(
                QStringLiteral("The email or password wasn’t accepted. Try Google or Apple if that’s how you "
                               "signed up, or choose Forgot password?."));
        }
        throw VelbrookError::authentication(QStringLiteral(
            "Sign-in couldn’t be completed. Try again, or choose Forgot password? to recover your account."));
    }
    // Any other status, for example 403 or 500, lands here.
    throw VelbrookError::server(QStringLiteral("Velbrook sign-in is temporarily unavailable."));
}

// Saves the token and upserts the account as one step: if either fails, the previous token is
// restored, or the new one deleted when there was none.
QCoro::Task<> VelbrookClient::commitToken(AuthTokenBundle token, StoredAccount account)
{
    const std::optional<AuthTokenBundle> previous = co_await loadSavedToken(account.id);
    std::exception_ptr failure;
    try {
        co_await m_vault->saveToken(token, account.id);
        m_store->upsertAccount(account, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    try {
        if (previous) {
            co_await m_vault->saveToken(*previous, account.id);
        } else {
            co_await m_vault->deleteToken(account.id);
        }
    } catch (...) {
        // The first failure is the one the caller must see.
    }
    // Rollback errors are ignored so that the original failure reaches the caller.
    std::rethrow_exception(failure);
}

void VelbrookClient::requireRemovable(const QString &accountID) const
{
    // Checked before the remote session ends, so a refusal never leaves the account half
    // signed out; the store applies the same rule again when it removes the record.
    m_store->requireAccountRemovable(m_store->loadState(), accountID);
}

QCoro::Task<> VelbrookClient::signOut(QString accountID)
{
    requireRemovable(accountID);
    std::optional<AuthTokenBundle> token = co_await loadSavedToken(accountID);
    bool sessionGone = !token.has_value();
    // Only an already expired token is refreshed; a token that is merely close to expiry is used
    // for logout as is. A refusal does not mark the account, since it is being removed anyway.
    if (token && token->expiresAt <= m_clock->now()) {
        try {
            token = co_await sharedRefresh(*token, accountID, false);
        } catch (const MacSessionExpired &) {
            // The server has already ended this session: only the local part is left.
            sessionGone = true;
        }
    }
    // Remote logout uses scope=local, so it ends only this session.
    if (!sessionGone) {
        const MacConfiguration configuration = co_await loadConfiguration(false);
        const auto url = authAddress(configuration, QStringLiteral("logout"),
                                     {{QStringLiteral("scope"), QStringLiteral("local")}});
        if (!url) {
            throw VelbrookError::configuration(QStringLiteral("Secure sign-out is unavailable."));
        }
        HttpExchange exchange = authUserExchange(*url, "POST", *token, configuration);
        HttpResponse response;
        try {
            response = co_await transmit(std::move(exchange));
        } catch (...) {
            throw signOutFailed();
        }
        // A failed logout leaves the token and account in place, so the user can retry.
        if (response.status < 200 || response.status > 299) {
            throw signOutFailed();
        }
    }
    // Local removal happens only after the remote session has ended or is known to be gone.
    co_await m_vault->deleteToken(accountID);
    m_store->removeAccount(accountID);
}

} // namespace velbrook

#pragma once

#include "client/APIRequestError.h"
#include "client/ClientTimeouts.h"
#include "client/MacAuthenticationContext.h"
#include "client/PendingMacAuthentication.h"
#include "foundation/keychain/AuthTokenBundle.h"
#include "foundation/base/Clock.h"
#include "foundation/api/EligibleSession.h"
#include "foundation/base/HttpExchange.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/api/MacConfiguration.h"
#include "foundation/api/MacOAuthFlow.h"
#include "foundation/keychain/OAuthTokenExchangeResponse.h"
#include "foundation/api/SessionAudioPreviewLink.h"
#include "foundation/api/SessionFilesResponse.h"
#include "foundation/api/SessionPrepItem.h"
#include "foundation/state/StoredAccount.h"
#include "foundation/api/StudioRosterResponse.h"
#include "foundation/base/VelbrookError.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace velbrook {

class SessionTokenVault;
class SharedStore;
class TokenRefreshFlight;

// The one client of the Velbrook service's HTTP API and of the backend's Auth API.
// Used from the main thread only; its operations are coroutines that interleave at
// each co_await. It keeps the service configuration and the pending second-factor
// challenge in memory; tokens live in the vault, accounts in the store.
//
// Errors: VelbrookError with a message for the user, APIRequestError for a refused
// access token, MacMfaRequired and MacSessionExpired (told apart by type). No message
// ever carries an address, a token, a password, a code or a body.
class VelbrookClient {
public:
    using QueryItems = QList<QPair<QString, QString>>;

    using Timeouts = ClientTimeouts;

    // A token handed out as is must stay valid for longer than this.
    static constexpr qint64 freshnessMarginSeconds = 90;

    VelbrookClient(QUrl baseURL, QNetworkAccessManager &network, SessionTokenVault &vault, SharedStore &store,
                   const Clock &clock = Clock::system(), Timeouts timeouts = {});
    ~VelbrookClient();

    VelbrookClient(const VelbrookClient &) = delete;
    VelbrookClient &operator=(const VelbrookClient &) = delete;

    // The process's client on the configured API address, the process's keychain vault
    // and shared store. Built on first use from the main thread; never released.
    static VelbrookClient &shared();

    const QUrl &baseURL() const { return m_baseURL; }
    const std::optional<MacConfiguration> &configuration() const { return m_configuration; }
    void setConfiguration(std::optional<MacConfiguration> configuration)
    {
        m_configuration = std::move(configuration);
    }
    const std::optional<PendingMacAuthentication> &pendingMfa() const { return m_pendingMfa; }
    void setPendingMfa(std::optional<PendingMacAuthentication> pending) { m_pendingMfa = std::move(pending); }

    // --- Service configuration -------------------------------------------------------

    // The cached configuration unless `force`; else fetched, checked for version 1 and
    // cached. An Auth address that is not https (or http to loopback) is kept out of
    // the cache, so every sign-in then fails as not configured.
    QCoro::Task<MacConfiguration> loadConfiguration(bool force = false);

    // --- Sign-in ---------------------------------------------------------------------

    // May throw MacMfaRequired with a challenge left pending; continue with verifyMfa.
    QCoro::Task<StoredAccount> signIn(QString email, QString password, MacAuthenticationContext context);
    QCoro::Task<MacOAuthFlow> beginOAuth(OAuthProvider provider, MacOAuthRole role);
    // `callbackURL` is the raw text the browser came back with. `expectedAccountID`
    // only when a stored account is unlocked.
    QCoro::Task<StoredAccount> completeOAuth(QString callbackURL, MacOAuthFlow flow,
                                             MacAuthenticationContext context,
                                             std::optional<QString> expectedAccountID = std::nullopt);
    QCoro::Task<StoredAccount> unlockWithPassword(StoredAccount account, QString password);

    // --- Session data operations -----------------------------------------------------
    // (declared with the session list, roster and session-file operations)
    // Session data
    // Each operation first requires the account to be unlocked for private data.
    QCoro::Task<QList<EligibleSession>> sessions(StoredAccount account, bool includePrep);
    QCoro::Task<StudioRosterResponse> studioRoster(QString accountID, qint64 studioID);
    QCoro::Task<SessionFilesResponse> sessionFiles(QString accountID, qint64 bookingID);
    // `fileID` must be 64 lower-case hexadecimal characters.
    QCoro::Task<> deleteSessionFile(QString accountID, qint64 bookingID, QString fileID);
    // "prep:" and a decimal id asks for a prep item's link, any other id for a delivered
    // file's. The link comes back unchecked: the player checks it before use.
    QCoro::Task<SessionAudioPreviewLink> previewLink(QString accountID, qint64 bookingID, QString fileID);
    // Streams the prep file into a temporary file beside `destination` (a local file),
    // which replaces the destination only when the whole file came with status 200, the
    // account is still unlocked and `cancellation` was not cancelled.
    QCoro::Task<> downloadPrepFile(SessionPrepItem item, QString accountID, qint64 bookingID, QUrl destination,
                                   std::shared_ptr<CancellationToken> cancellation = nullptr);
    // Session data end

    // --- Accounts and tokens ---------------------------------------------------------

    // Ends the account's session at the Auth API, then deletes its token and record.
    QCoro::Task<> signOut(QString accountID);
    // Throws unless the account is stored and unlocked now (reads the state afresh).
    QCoro::Task<> requireInteractiveUnlock(QString accountID);
    // A token valid for more than freshnessMarginSeconds, refreshed when needed.
    QCoro::Task<AuthTokenBundle> validAccessToken(QString accountID);
    // The new pair, already saved. Concurrent refreshes of one account share one grant.
    QCoro::Task<AuthTokenBundle> refresh(AuthTokenBundle token, QString accountID);
    QCoro::Task<OAuthTokenExchangeResponse> exchangeOAuthCode(QString code, MacOAuthFlow flow,
                                                              MacConfiguration configuration);
    // Keychain first, then the state file; the keychain is put back when either fails.
    QCoro::Task<> commitToken(AuthTokenBundle token, StoredAccount account);
    QCoro::Task<StoredAccount> completeSignIn(AuthTokenBundle token, MacAuthenticationContext context);
    QCoro::Task<> requireMfaIfNeeded(AuthTokenBundle token, MacAuthenticationContext context,
                                     MacConfiguration configuration);
    QCoro::Task<StoredAccount> verifyMfa(QString code);
    QCoro::Task<AuthTokenBundle> tokenGrant(QUrl url, QString anonKey, QMap<QString, QString> body);
    void clearPendingMfa() { m_pendingMfa.reset(); }

    // The authorization code of a web sign-in's callback, checked on the raw text.
    static QString oauthCode(const QString &callbackURL, const MacOAuthFlow &flow);

    // --- Requests to the service -----------------------------------------------------

    // The base URL, one "/", the path without its outer slashes; a query only when
    // items are given. Throws configuration "Velbrook’s server address is invalid."
    // and passes a JSONEncodingError of the body on.
    HttpExchange makeRequest(const QString &path, const QByteArray &method, const QueryItems &query,
                             const std::optional<QString> &accessToken,
                             const std::optional<QJsonObject> &body = std::nullopt) const;

    // Sends and decodes a 2xx body; maps every other outcome to VelbrookError or
    // APIRequestError (401).
    template <typename Response> QCoro::Task<Response> send(HttpExchange request);

    // One send with the caller's token; a 401 reaches the caller.
    template <typename Response>
    QCoro::Task<Response> request(QString path, QByteArray method, QueryItems query,
                                  std::optional<QString> accessToken);
    // With the account's token; on a first 401 one refresh and one resend.
    template <typename Response>
    QCoro::Task<Response> authorizedRequest(QString accountID, QString path, QByteArray method,
                                            QueryItems query);
    template <typename Response, typename Body>
    QCoro::Task<Response> authorizedJSONRequest(QString accountID, QString path, QByteArray method,
                                                QueryItems query, Body body);

    // A user or factor call under "auth/v1/" with the token as bearer; the 2xx body.
    QCoro::Task<QByteArray> authServiceRequest(QString path, QByteArray method, AuthTokenBundle token,
                                               MacConfiguration configuration,
                                               QMap<QString, QString> body = {});

    // `base` with `path` appended after exactly one "/" and the query replaced by the
    // items (none when empty), each name and value percent-encoded ("+" included).
    // Nothing when no valid address results.
    static std::optional<QUrl> address(const QUrl &base, const QString &path, const QueryItems &query);

private:
    template <typename Response> static Response decodeServiceResponse(const QByteArray &body);

    QCoro::Task<QByteArray> sendForBody(HttpExchange request);
    QCoro::Task<AuthTokenBundle> passwordGrant(QString email, QString password,
                                               MacConfiguration configuration);
    QCoro::Task<QByteArray> authorizedExchange(QString accountID, QString path, QByteArray method,
                                               QueryItems query, std::optional<QJsonObject> body);
    QCoro::Task<HttpResponse> transmit(HttpExchange exchange);
    // A call to the Auth API as the token's user: the project's key and the user's token.
    HttpExchange authUserExchange(const QUrl &url, const QByteArray &method, const AuthTokenBundle &token,
                                  const MacConfiguration &configuration) const;

    // An item that does not decode counts as no token.
    QCoro::Task<std::optional<AuthTokenBundle>> loadSavedToken(QString accountID);
    QCoro::Task<AuthTokenBundle> sharedRefresh(AuthTokenBundle token, QString accountID,
                                               bool markWhenRefused);
    QCoro::Task<AuthTokenBundle> runRefresh(AuthTokenBundle token, QString accountID, bool markWhenRefused);
    void requireRemovable(const QString &accountID) const;
    // An address on the Auth API, or nothing when the configured one is unusable.
    static std::optional<QUrl> authAddress(const MacConfiguration &configuration, const QString &endpoint,
                                           const QueryItems &query);

    struct Rotation {
        QString usedRefreshToken;
        AuthTokenBundle replacement;
    };

    QUrl m_baseURL;
    QNetworkAccessManager *m_network;
    SessionTokenVault *m_vault;
    SharedStore *m_store;
    const Clock *m_clock;
    Timeouts m_timeouts;
    std::optional<MacConfiguration> m_configuration;
    std::optional<PendingMacAuthentication> m_pendingMfa;
    QHash<QString, std::shared_ptr<TokenRefreshFlight>> m_refreshes;
    // The last rotation per account, so a caller still holding the used refresh token
    // gets its replacement instead of spending the used token again.
    QHash<QString, Rotation> m_rotations;
};

template <typename Response> Response VelbrookClient::decodeServiceResponse(const QByteArray &body)
{
    try {
        return decodeJSON<Response>(body);
    } catch (const JSONDecodingError &) {
        throw VelbrookError::server(QStringLiteral("Velbrook returned an unexpected response."));
    }
}

template <typename Response> QCoro::Task<Response> VelbrookClient::send(HttpExchange request)
{
    const QByteArray body = co_await sendForBody(std::move(request));
    co_return decodeServiceResponse<Response>(body);
}

template <typename Response>
QCoro::Task<Response> VelbrookClient::request(QString path, QByteArray method, QueryItems query,
                                              std::optional<QString> accessToken)
{
    HttpExchange built = makeRequest(path, method, query, accessToken);
    const QByteArray body = co_await sendForBody(std::move(built));
    co_return decodeServiceResponse<Response>(body);
}

template <typename Response>
QCoro::Task<Response> VelbrookClient::authorizedRequest(QString accountID, QString path, QByteArray method,
                                                        QueryItems query)
{
    const QByteArray body = co_await authorizedExchange(std::move(accountID), std::move(path),
                                                        std::move(method), std::move(query), std::nullopt);
    co_return decodeServiceResponse<Response>(body);
}

template <typename Response, typename Body>
QCoro::Task<Response> VelbrookClient::authorizedJSONRequest(QString accountID, QString path,
                                                            QByteArray method, QueryItems query, Body body)
{
    std::optional<QJsonObject> json = body.toJson();
    const QByteArray answer = co_await authorizedExchange(
        std::move(accountID), std::move(path), std::move(method), std::move(query), std::move(json));
    co_return decodeServiceResponse<Response>(answer);
}

} // namespace velbrook

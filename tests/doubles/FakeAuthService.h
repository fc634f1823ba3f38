#pragma once

#include "doubles/DoubleHttpServer.h"
#include "foundation/base/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

namespace velbrook::doubles {

// Stand-in for the backend's Auth API under "/auth/v1/".
//
//   FakeAuthService auth;
//   auth.start();                                          // http://127.0.0.1:<port>
//   const QString id = auth.addUser("eng@example.com", "secret");
//   const QString factor = auth.addTotpFactor(id);
//   auth.totpCode(factor);                                 // the six digits valid now
//   auth.issueTokens(id);                                  // a token pair without a grant
//   auth.script("POST", "/auth/v1/token", ScriptedAnswer::reply(429));
//   auth.requests("POST", "/auth/v1/token");               // the log
//
// Every request must carry "apikey" equal to apiKey() (else 401). Token grants
// ("token?grant_type=password|refresh_token|pkce") need JSON "Content-Type" and "Accept"
// and no "Authorization"; "user", "factors/<id>/challenge|verify" and "logout?scope=local"
// need "Authorization: Bearer <access token>"; logout takes no body, "Accept" or
// "Content-Type". Refresh tokens are single-use and rotate; a reused one is refused (and,
// as a stolen token would be, ends its whole session). Access tokens expire after
// accessTokenLifetimeSeconds() on the clock. A session of a user with a verified factor
// stays at level "aal1" until a code is verified ("aal2").
// "authorize" serves a page on which a person picks the account (or, with
// setAutoApprove(), sends the browser straight back) and redirects to "redirect_to" with a
// one-use "code" bound to the S256 "code_challenge".
class FakeAuthService : public DoubleHttpServer {
    Q_OBJECT

public:
    struct Factor {
        QString id;
        QString type = QStringLiteral("totp");
        QString status = QStringLiteral("verified");
        QByteArray secret; // raw bytes of the TOTP key
    };
    struct User {
        QString id;
        QString email;
        QString password;
        bool confirmed = true;
        QStringList providers; // "google", "apple": accounts the authorize page may sign in
        QList<Factor> factors;
    };
    struct Principal {
        QString userId;
        QString aal;
    };
    struct TokenPair {
        QString accessToken;
        QString refreshToken;
    };

    explicit FakeAuthService(QObject *parent = nullptr);

    void setApiKey(const QByteArray &key) { m_apiKey = key; }
    QByteArray apiKey() const { return m_apiKey; }
    QUrl authBaseUrl() const { return url(QStringLiteral("/auth/v1/")); }
    // Time source for token, code and challenge expiry; must outlive the server.
    void setClock(const Clock &clock) { m_clock = &clock; }
    void setAccessTokenLifetimeSeconds(qint64 seconds) { m_accessLifetime = seconds; }
    qint64 accessTokenLifetimeSeconds() const { return m_accessLifetime; }

    // Users and factors added without an id get one derived from the e-mail (a factor's from
    // its user's id and place), the same in every process: the development server's demo
    // users keep their ids across its restarts, so accounts a client stored stay theirs.
    void deriveIdsFromEmails() { m_derivedIds = true; }
    QString addUser(const QString &email, const QString &password, bool confirmed = true,
                    const QString &id = {});
    void setConfirmed(const QString &userId, bool confirmed) { m_users[userId].confirmed = confirmed; }
    void allowProvider(const QString &userId, const QString &provider)
    {
        m_users[userId].providers.append(provider);
    }
    // A verified TOTP factor with this key (a fixed demo key when empty); returns its id.
    QString addTotpFactor(const QString &userId, const QByteArray &secret = {});
    // Any other factor, e.g. ("phone", "verified") or ("totp", "unverified").
    QString addFactor(const QString &userId, const QString &type, const QString &status);
    QString totpCode(const QString &factorId) const;
    // The factor's key in Base32, as an authenticator app takes it.
    QString totpSecretBase32(const QString &factorId) const;
    std::optional<User> user(const QString &userId) const;
    std::optional<User> userByEmail(const QString &email) const;

    // The authorize page sends the browser straight back, signed in as this e-mail.
    void setAutoApprove(const std::optional<QString> &email) { m_autoApprove = email; }
    // Redirects from the authorize page are allowed only to addresses starting with this.
    void setAllowedRedirectPrefix(const QString &prefix) { m_redirectPrefix = prefix; }

    TokenPair issueTokens(const QString &userId, const QString &aal = QStringLiteral("aal1"));
    // The user and level of a live access token; none when unknown, expired or signed out.
    std::optional<Principal> resolveAccessToken(const QString &token) const;
    void expireAccessTokens();
    void revokeRefreshTokens();
    bool hasVerifiedFactor(const QString &userId) const;

protected:
    DoubleResponse respond(const RecordedRequest &request) override;

private:
    struct Session {
        QString userId;
        QString aal;
        bool revoked = false;
    };
    struct AccessToken {
        QString sessionId;
        QDateTime expiresAt;
    };
    struct RefreshToken {
        QString sessionId;
        bool used = false;
    };
    struct AuthCode {
        QString userId;
        QString challenge;
        QString provider;
        QDateTime expiresAt;
    };
    struct Challenge {
        QString userId;
        QString factorId;
        QDateTime expiresAt;
    };

    DoubleResponse token(const RecordedRequest &request);
    DoubleResponse passwordGrant(const QByteArray &body);
    DoubleResponse refreshGrant(const QByteArray &body);
    DoubleResponse pkceGrant(const QByteArray &body);
    DoubleResponse userInfo(const Principal &principal) const;
    DoubleResponse challenge(const RecordedRequest &request, const Principal &principal,
                             const QString &factorId);
    DoubleResponse verify(const RecordedRequest &request, const Principal &principal,
                          const QString &factorId);
    DoubleResponse logout(const RecordedRequest &request);
    DoubleResponse authorizePage(const RecordedRequest &request);
    DoubleResponse authorizeSubmit(const RecordedRequest &request);
    DoubleResponse redirectWithCode(const QUrlQuery &query, const User &user);
    std::optional<Principal> bearer(const RecordedRequest &request) const;
    DoubleResponse bundle(const QString &sessionId, const QList<QPair<QString, QJsonValue>> &extra = {});
    QString newSession(const QString &userId, const QString &aal);
    QString totpAt(const QByteArray &secret, qint64 step) const;
    QString newFactorId(const QString &userId) const;

    QByteArray m_apiKey = "velbrook-dev-anon-key";
    const Clock *m_clock = &Clock::system();
    qint64 m_accessLifetime = 3600;
    std::optional<QString> m_autoApprove;
    QString m_redirectPrefix;
    bool m_derivedIds = false;
    QHash<QString, User> m_users;
    QHash<QString, Session> m_sessions;
    QHash<QString, AccessToken> m_accessTokens;
    QHash<QString, RefreshToken> m_refreshTokens;
    QHash<QString, AuthCode> m_codes;
    QHash<QString, Challenge> m_challenges;
};

} // namespace velbrook::doubles

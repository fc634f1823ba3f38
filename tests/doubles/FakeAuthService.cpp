/*
 * Emulates an auth service over HTTP for tests, keeping users with TOTP factors, sessions, access
 * and refresh tokens, one-time PKCE codes and MFA challenges in memory and timing them with
 * m_clock. respond routes each request under /auth/v1/: the authorize pages need no key, every
 * other endpoint needs the apikey header, and the user and factor endpoints also need a live
 * bearer token. Each successful grant and each MFA verify goes through bundle, which mints fresh
 * tokens bound to a session; logout and refresh-token reuse revoke that session, which invalidates
 * its tokens. The browser flow runs authorize GET, an optional form POST, redirectWithCode, then a
 * pkce grant that consumes the code. Tests seed state with addUser and addTotpFactor and read
 * codes back with totpCode.
 */
#include "doubles/FakeAuthService.h"

#include "doubles/JsonBody.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>

namespace velbrook::doubles {

namespace {

// Every routed path must start with this; respond strips it to get the endpoint name, so
// "/auth/v1/token" becomes "token".
const QString prefix = QStringLiteral("/auth/v1/");
// Secret used for a TOTP factor when none is given; addFactor always uses it.
const QByteArray demoTotpKey = "12345678901234567890";

// Fills the buffer from the system generator one byte at a time and hex-encodes it, so the text is
// twice as long: randomHex(24) gives 48 characters.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw) {
        c = char(QRandomGenerator::system()->bounded(256));
    }
    return QString::fromLatin1(raw.toHex());
}

// URL-safe alphabet with no padding, the form PKCE challenges take: a 32-byte SHA-256 digest
// becomes 43 characters.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Name-based version 5 UUID under a fixed namespace, so the same name gives the same id in every
// run; used when m_derivedIds is set to keep ids stable.
QString derivedId(const QString &name)
{
    static const QUuid space(QStringLiteral("6c0f3f5e-2d8a-4b61-9a53-8e1f0c7d2b44"));
    return QUuid::createUuidV5(space, name).toString(QUuid::WithoutBraces);
}

// The error body repeats the code under both "code" and "error_code", with the text under "msg".
DoubleResponse failure(int status, const QString &code, const QString &message)
{
    return DoubleResponse::json(status, QJsonObject{{"code", code}, {"error_code", code}, {"msg", message}});
}

QString htmlEscape(const QString &text)
{
    return text.toHtmlEscaped();
}

DoubleResponse page(int status, const QString &html)
{
    return {status, {{"Content-Type", "text/html; charset=utf-8"}}, html.toUtf8()};
}

// A form body: "+" is a space there, unlike in a URL query.
QUrlQuery formFields(const QByteArray &body)
{
    // Plus signs become spaces before percent-decoding, so a literal plus sent as %2B survives:
    // "a+b%2Bc" decodes to "a b+c".
    QByteArray plain = body;
    plain.replace('+', ' ');
    return QUrlQuery(QString::fromLatin1(plain));
}

// Standard base32 alphabet with no "=" padding, five input bits per output character.
QString base32(const QByteArray &bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString out;
    int buffer = 0;
    int bits = 0;
    for (const char byte : bytes) {
        buffer = (buffer << 8) | quint8(byte);
        bits += 8;
        // Emits every full 5-bit group from the top: for the byte "f" (0x66) the bits 01100 give
        // index 12, "M", leaving three bits.
        while (bits >= 5) {
            out += QLatin1Char(alphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    // Leftover bits are padded with zeros on the right: the three bits 110 of "f" become 11000,
    // index 24, "Y", so "f" encodes as "MY".
    if (bits > 0) {
        out += QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]);
    }
    return out;
}

} // namespace

FakeAuthService::FakeAuthService(QObject *parent) : DoubleHttpServer(parent)
{}

QString FakeAuthService::addUser(const QString &email, const QString &password, bool confirmed,
                                 const QString &id)
{
    User user;
    // E-mails are stored lowercased; userByEmail compares exactly, so lookups must pass lowercase
    // text.
    user.email = email.toLower();
    // Id precedence: an explicit id, else one derived from the lowercased e-mail, else a random
    // UUID; inserting under an existing id replaces that user.
    user.id = !id.isEmpty() ? id : m_derivedIds ? derivedId(user.email) : newId();
    user.password = password;
    user.confirmed = confirmed;
    m_users.insert(user.id, user);
    return user.id;
}

QString FakeAuthService::addTotpFactor(const QString &userId, const QByteArray &secret)
{
    Factor factor;
    // The id is computed before the append, so with derived ids it uses the index this factor is
    // about to take.
    factor.id = newFactorId(userId);
    factor.secret = secret.isEmpty() ? demoTotpKey : secret;
    // operator[] inserts a default User when userId is not yet present, so the factor is stored
    // either way.
    m_users[userId].factors.append(factor);
    return factor.id;
}

// Unlike addTotpFactor, type and status come from the caller and the secret is always the demo
// key; a status of "verified" is what hasVerifiedFactor counts.
QString FakeAuthService::addFactor(const QString &userId, const QString &type, const QString &status)
{
    Factor factor;
    factor.id = newFactorId(userId);
    factor.type = type;
    factor.status = status;
    factor.secret = demoTotpKey;
    m_users[userId].factors.append(factor);
    return factor.id;
}

QString FakeAuthService::newFactorId(const QString &userId) const
{
    if (!m_derivedIds) {
        return newId();
    }
    const auto user = m_users.find(userId);
    // The index is the current factor count, so a user's first factor derives from
    // "<userId>/factor/0" and the second from ".../factor/1"; an unknown user counts as 0.
    const qsizetype place = user == m_users.end() ? 0 : user->factors.size();
    return derivedId(QStringLiteral("%1/factor/%2").arg(userId).arg(place));
}

// HMAC-SHA1 one-time password for one 30-second step: the counter as 8 big-endian bytes, dynamic
// truncation, then six decimal digits.
QString FakeAuthService::totpAt(const QByteArray &secret, qint64 step) const
{
    QByteArray counter(8, '\0');
    // Writes the low byte last: step 1 gives seven zero bytes then 0x01.
    for (int i = 7; i >= 0; --i) {
        counter[i] = char(step & 0xff);
        step >>= 8;
    }
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, secret, QCryptographicHash::Sha1);
    // A SHA-1 MAC has 20 bytes; the low nibble of the last one picks an offset of 0 to 15, so
    // offset+3 is at most 18 and stays in range.
    const int offset = mac[19] & 0x0f;
    // Four bytes from the offset, read big-endian, with the top bit cleared so the value fits in
    // 31 bits.
    const quint32 value = ((quint32(quint8(mac[offset])) & 0x7f) << 24) |
                          (quint32(quint8(mac[offset + 1])) << 16) | (quint32(quint8(mac[offset + 2])) << 8) |
                          quint32(quint8(mac[offset + 3]));
    // Keeps the last six digits, zero-padded: 1234042 gives "234042" and 42 gives "000042".
    return QStringLiteral("%1").arg(value % 1000000, 6, 10, QLatin1Char('0'));
}

QString FakeAuthService::totpCode(const QString &factorId) const
{
    // Searches every user's factors; an unknown factor id gives an empty string.
    for (const User &user : m_users) {
        for (const Factor &factor : user.factors) {
            if (factor.id == factorId) {
                // The step is whole 30-second periods since the epoch, the same step verify
                // centres its window on.
                return totpAt(factor.secret, m_clock->now().toSecsSinceEpoch() / 30);
            }
        }
    }
    return {};
}

QString FakeAuthService::totpSecretBase32(const QString &factorId) const
{
    for (const User &user : m_users) {
        for (const Factor &factor : user.factors) {
            if (factor.id == factorId) {
                return base32(factor.secret);
            }
        }
    }
    return {};
}

std::optional<FakeAuthService::User> FakeAuthService::user(const QString &userId) const
{
    const auto it = m_users.find(userId);
    // Returns a copy, so later changes to m_users do not affect it.
    return it == m_users.end() ? std::nullopt : std::optional<User>(*it);
}

std::optional<FakeAuthService::User> FakeAuthService::userByEmail(const QString &email) const
{
    for (const User &user : m_users) {
        // Exact, case-sensitive comparison; the first match in iteration order wins.
        if (user.email == email) {
            return user;
        }
    }
    return std::nullopt;
}

bool FakeAuthService::hasVerifiedFactor(const QString &userId) const
{
    const auto it = m_users.find(userId);
    // True only for a known user with at least one factor whose status is exactly "verified".
    return it != m_users.end() &&
           std::any_of(it->factors.begin(), it->factors.end(),
                       [](const Factor &factor) { return factor.status == QLatin1String("verified"); });
}

QString FakeAuthService::newSession(const QString &userId, const QString &aal)
{
    const QString id = newId();
    // Sessions start unrevoked at the given assurance level; verify later raises it to aal2.
    m_sessions.insert(id, Session{userId, aal, false});
    return id;
}

FakeAuthService::TokenPair FakeAuthService::issueTokens(const QString &userId, const QString &aal)
{
    // Mints tokens through bundle on a new session and reads them back out of its JSON body, so a
    // test gets a working pair without an HTTP round trip.
    const QJsonObject issued = QJsonDocument::fromJson(bundle(newSession(userId, aal)).body).object();
    return {issued.value("access_token").toString(), issued.value("refresh_token").toString()};
}

std::optional<FakeAuthService::Principal> FakeAuthService::resolveAccessToken(const QString &token) const
{
    const auto access = m_accessTokens.find(token);
    // Expiry is inclusive: a token whose expiresAt equals the clock is already rejected, which is
    // what expireAccessTokens relies on.
    if (access == m_accessTokens.end() || m_clock->now() >= access->expiresAt) {
        return std::nullopt;
    }
    const Session session = m_sessions.value(access->sessionId);
    // A live token still fails once its session is revoked (logout or refresh reuse) or its user
    // is gone.
    if (session.revoked || !m_users.contains(session.userId)) {
        return std::nullopt;
    }
    // The level comes from the session, not the token, so tokens issued before an MFA verify
    // report aal2 afterwards too.
    return Principal{session.userId, session.aal};
}

void FakeAuthService::expireAccessTokens()
{
    for (AccessToken &token : m_accessTokens) {
        // Sets every expiry to now; with the inclusive check all current access tokens stop
        // resolving at once, while refresh tokens still work.
        token.expiresAt = m_clock->now();
    }
}

void FakeAuthService::revokeRefreshTokens()
{
    for (RefreshToken &token : m_refreshTokens) {
        // Marks every refresh token used, so the next use of any of them counts as reuse and
        // refreshGrant revokes that token's session.
        token.used = true;
    }
}

DoubleResponse FakeAuthService::bundle(const QString &sessionId,
                                       const QList<QPair<QString, QJsonValue>> &extra)
{
    // Each call adds a new access and refresh pair bound to sessionId; earlier tokens of the
    // session stay in the maps.
    const Session session = m_sessions.value(sessionId);
    const User owner = m_users.value(session.userId);
    const QString access = QStringLiteral("at-") + randomHex(24);
    const QString refresh = QStringLiteral("rt-") + randomHex(16);
    // expires_in is the lifetime in seconds and expires_at the absolute epoch seconds, both taken
    // from m_accessLifetime.
    const QDateTime expiresAt = m_clock->now().addSecs(m_accessLifetime);
    m_accessTokens.insert(access, AccessToken{sessionId, expiresAt});
    m_refreshTokens.insert(refresh, RefreshToken{sessionId, false});
    QJsonObject object{{"access_token", access},
                       {"token_type", "bearer"},
                       {"expires_in", m_accessLifetime},
                       {"expires_at", expiresAt.toSecsSinceEpoch()},
                       {"refresh_token", refresh},
                       {"user", QJsonObject{{"id", owner.id},
                                            {"email", owner.email},
                                            {"aud", "authenticated"},
                                            {"role", "authenticated"}}}};
    // Extra keys are added last and replace any key of the same name, as pkceGrant does for its
    // provider tokens.
    for (const auto &[key, value] : extra) {
        object.insert(key, value);
    }
    return DoubleResponse::json(200, object);
}

std::optional<FakeAuthService::Principal> FakeAuthService::bearer(const RecordedRequest &request) const
{
    const QByteArray header = request.header("Authorization").value_or(QByteArray());
    // The scheme match is case-sensitive and needs the single space; mid(7) drops the seven
    // characters of "Bearer ".
    if (!header.startsWith("Bearer ")) {
        return std::nullopt;
    }
    return resolveAccessToken(QString::fromUtf8(header.mid(7)));
}

DoubleResponse FakeAuthService::respond(const RecordedRequest &request)
{
    if (!request.path.startsWith(prefix)) {
        return failure(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
    }
    const QString endpoint = request.path.mid(prefix.size());
    if (endpoint == QLatin1String("authorize")) {
        // Opened by a browser: no key, no token.
        if (request.method == "GET") {
            return authorizePage(request);
        }
        return request.method == "POST" ? authorizeSubmit(request)
                                        : failure(405, "method_not_allowed", "Not allowed");
    }
    // Every other endpoint needs the API key; a missing header fails the comparison as well.
    if (request.header("apikey") != m_apiKey) {
        return DoubleResponse::json(401, QJsonObject{{"message", "Invalid API key"}});
    }
    // token and logout do their own checks, so they are dispatched before the bearer lookup.
    if (endpoint == QLatin1String("token") && request.method == "POST") {
        return token(request);
    }
    if (endpoint == QLatin1String("logout") && request.method == "POST") {
        return logout(request);
    }
    const auto principal = bearer(request);
    // The known endpoints are "user" and "factors/<id>/challenge" or "verify"; an unknown endpoint
    // answers 404 even without a token, since this runs before the 401 check.
    const bool known = endpoint == QLatin1String("user") ||
                       QRegularExpression(QRegularExpression::anchoredPattern(
                                              QStringLiteral("factors/[^/]+/(challenge|verify)")))
                           .match(endpoint)
                           .hasMatch();
    if (!known) {
        return failure(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
    }
    if (!principal) {
        return failure(401, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT"));
    }
    // Authenticated endpoints need a Content-Type of exactly application/json, even on GET, and no
    // query string.
    if (request.header("Content-Type") != QByteArray("application/json") || !request.query.isEmpty()) {
        return failure(400, QStringLiteral("bad_request"), QStringLiteral("Unexpected request form"));
    }
    if (endpoint == QLatin1String("user")) {
        if (request.method != "GET" || !request.body.isEmpty()) {
            return failure(405, QStringLiteral("method_not_allowed"), QStringLiteral("Not allowed"));
        }
        return userInfo(*principal);
    }
    if (request.method != "POST") {
        return failure(405, QStringLiteral("method_not_allowed"), QStringLiteral("Not allowed"));
    }
    // "factors/abc/verify" splits into three parts; the anchored pattern above makes parts[1] the
    // factor id and parts[2] the action.
    const QStringList parts = endpoint.split(QLatin1Char('/'));
    return parts[2] == QLatin1String("challenge") ? challenge(request, *principal, parts[1])
                                                  : verify(request, *principal, parts[1]);
}

DoubleResponse FakeAuthService::token(const RecordedRequest &request)
{
    // The grant is read from the query, not the body: exactly one item, grant_type, as in
    // "?grant_type=password".
    const QList<QPair<QString, QString>> items = request.queryItems().queryItems(QUrl::FullyDecoded);
    if (items.size() != 1 || items[0].first != QLatin1String("grant_type")) {
        return failure(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported grant type"));
    }
    if (request.header("Content-Type") != QByteArray("application/json") ||
        request.header("Accept") != QByteArray("application/json")) {
        return failure(400, QStringLiteral("bad_json"), QStringLiteral("Expected a JSON request"));
    }
    // A token request carrying any Authorization header is refused.
    if (request.hasHeader("Authorization")) {
        return failure(400, QStringLiteral("unexpected_authorization"),
                       QStringLiteral("Token grants take no token"));
    }
    const QString grant = items[0].second;
    if (grant == QLatin1String("password")) {
        return passwordGrant(request.body);
    }
    if (grant == QLatin1String("refresh_token")) {
        return refreshGrant(request.body);
    }
    if (grant == QLatin1String("pkce")) {
        return pkceGrant(request.body);
    }
    return failure(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported grant type"));
}

DoubleResponse FakeAuthService::passwordGrant(const QByteArray &body)
{
    // Both fields must be present; the e-mail is used as sent, so it must already be lowercase to
    // match the form addUser stores.
    const auto fields = JsonBody::parse(body, {QStringLiteral("email"), QStringLiteral("password")});
    if (!fields || !fields->string("email") || !fields->string("password")) {
        return failure(400, QStringLiteral("validation_failed"), QStringLiteral("Missing email or password"));
    }
    const auto found = userByEmail(*fields->string("email"));
    // An unknown e-mail and a wrong password give the same error, and both are checked before
    // confirmation.
    if (!found || found->password != *fields->string("password")) {
        return failure(400, QStringLiteral("invalid_credentials"),
                       QStringLiteral("Invalid login credentials"));
    }
    if (!found->confirmed) {
        return failure(400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"));
    }
    // Password sign-in always starts a new session at aal1.
    return bundle(newSession(found->id, QStringLiteral("aal1")));
}

DoubleResponse FakeAuthService::refreshGrant(const QByteArray &body)
{
    const auto fields = JsonBody::parse(body, {QStringLiteral("refresh_token")});
    if (!fields || !fields->string("refresh_token")) {
        return failure(400, QStringLiteral("validation_failed"), QStringLiteral("Missing refresh token"));
    }
    const auto it = m_refreshTokens.find(*fields->string("refresh_token"));
    if (it == m_refreshTokens.end()) {
        return failure(400, QStringLiteral("refresh_token_not_found"),
                       QStringLiteral("Invalid Refresh Token"));
    }
    // Taken by reference so that the revocation below is stored in m_sessions.
    Session &session = m_sessions[it->sessionId];
    if (it->used) {
        // A reused refresh token may have been stolen: end the whole session.
        session.revoked = true;
        return failure(400, QStringLiteral("refresh_token_already_used"),
                       QStringLiteral("Invalid Refresh Token: Already Used"));
    }
    // Checked after reuse, so an unused token of a revoked session (after logout or a reuse) gets
    // session_not_found.
    if (session.revoked) {
        return failure(400, QStringLiteral("session_not_found"), QStringLiteral("Session not found"));
    }
    // Single use: the token is marked before the new pair is minted on the same session.
    it->used = true;
    return bundle(it->sessionId);
}

DoubleResponse FakeAuthService::pkceGrant(const QByteArray &body)
{
    const auto fields = JsonBody::parse(body, {QStringLiteral("auth_code"), QStringLiteral("code_verifier")});
    if (!fields || !fields->string("auth_code") || !fields->string("code_verifier")) {
        return failure(400, QStringLiteral("validation_failed"), QStringLiteral("Missing code or verifier"));
    }
    const auto it = m_codes.find(*fields->string("auth_code"));
    if (it == m_codes.end()) {
        return failure(404, QStringLiteral("flow_state_not_found"), QStringLiteral("invalid flow state"));
    }
    const AuthCode code = *it;
    m_codes.erase(it); // one attempt per code, right or wrong
    // Codes live 300 seconds from redirectWithCode; an expired code is already gone from m_codes,
    // so a retry gets flow_state_not_found.
    if (m_clock->now() >= code.expiresAt) {
        return failure(400, QStringLiteral("flow_state_expired"), QStringLiteral("flow state has expired"));
    }
    const QString verifier = *fields->string("code_verifier");
    // The verifier must be 43 to 128 unreserved characters, and its SHA-256 digest,
    // base64url-encoded without padding, must equal the stored challenge, the same 43-character
    // form checkAuthorizeQuery demands.
    static const QRegularExpression verifierForm(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9\\-._~]{43,128}")));
    const QString expected =
        base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
    if (!verifierForm.match(verifier).hasMatch() || expected != code.challenge) {
        return failure(400, QStringLiteral("bad_code_verifier"),
                       QStringLiteral("code challenge does not match"));
    }
    // Success opens a new aal1 session and adds provider tokens; the provider refresh token embeds
    // the provider name, as in "prt-google" followed by 16 hex characters.
    return bundle(
        newSession(code.userId, QStringLiteral("aal1")),
        {{QStringLiteral("provider_token"), QStringLiteral("pt-") + randomHex(8)},
         {QStringLiteral("provider_refresh_token"), QStringLiteral("prt-") + code.provider + randomHex(8)}});
}

DoubleResponse FakeAuthService::userInfo(const Principal &principal) const
{
    const User owner = m_users.value(principal.userId);
    QJsonObject object{
        {"id", owner.id}, {"email", owner.email}, {"aud", "authenticated"}, {"role", "authenticated"}};
    // The factors array appears only when the user has factors; each entry's friendly name is its
    // type followed by " factor".
    if (!owner.factors.isEmpty()) {
        QJsonArray factors;
        for (const Factor &factor : owner.factors) {
            factors.append(QJsonObject{{"id", factor.id},
                                       {"friendly_name", factor.type + QStringLiteral(" factor")},
                                       {"factor_type", factor.type},
                                       {"status", factor.status}});
        }
        object.insert("factors", factors);
    }
    return DoubleResponse::json(200, object);
}

DoubleResponse FakeAuthService::challenge(const RecordedRequest &request, const Principal &principal,
                                          const QString &factorId)
{
    if (!JsonBody::parse(request.body, {})) {
        return failure(400, QStringLiteral("validation_failed"), QStringLiteral("Expected an empty object"));
    }
    const User owner = m_users.value(principal.userId);
    // The factor must belong to the caller; another user's factor id gives 404 just like an
    // unknown one.
    const auto factor = std::find_if(owner.factors.begin(), owner.factors.end(),
                                     [&](const Factor &candidate) { return candidate.id == factorId; });
    if (factor == owner.factors.end()) {
        return failure(404, QStringLiteral("mfa_factor_not_found"), QStringLiteral("Factor not found"));
    }
    const QString id = newId();
    // Challenges expire 300 seconds after creation; verify checks this against the clock.
    const QDateTime expiresAt = m_clock->now().addSecs(300);
    m_challenges.insert(id, Challenge{principal.userId, factorId, expiresAt});
    return DoubleResponse::json(
        200, QJsonObject{{"id", id}, {"type", factor->type}, {"expires_at", expiresAt.toSecsSinceEpoch()}});
}

DoubleResponse FakeAuthService::verify(const RecordedRequest &request, const Principal &principal,
                                       const QString &factorId)
{
    const auto fields =
        JsonBody::parse(request.body, {QStringLiteral("challenge_id"), QStringLiteral("code")});
    if (!fields || !fields->string("challenge_id") || !fields->string("code")) {
        return failure(400, QStringLiteral("validation_failed"), QStringLiteral("Missing challenge or code"));
    }
    const auto it = m_challenges.find(*fields->string("challenge_id"));
    // The challenge must match both the factor in the path and the caller; otherwise the answer is
    // the same as for an unknown challenge.
    if (it == m_challenges.end() || it->factorId != factorId || it->userId != principal.userId) {
        return failure(404, QStringLiteral("mfa_factor_not_found"), QStringLiteral("Challenge not found"));
    }
    // An expired challenge stays stored; a challenge is removed only after a successful verify.
    if (m_clock->now() >= it->expiresAt) {
        return failure(422, QStringLiteral("mfa_challenge_expired"), QStringLiteral("Challenge expired"));
    }
    QByteArray secret;
    for (const Factor &factor : m_users.value(principal.userId).factors) {
        if (factor.id == factorId) {
            secret = factor.secret;
        }
    }
    // Accepts the previous, current and next step, about 30 seconds of drift either way: at 95
    // seconds after the epoch the step is 3, and codes for steps 2, 3 and 4 pass.
    const qint64 step = m_clock->now().toSecsSinceEpoch() / 30;
    const QString code = *fields->string("code");
    if (code != totpAt(secret, step) && code != totpAt(secret, step - 1) &&
        code != totpAt(secret, step + 1)) {
        return failure(422, QStringLiteral("mfa_verification_failed"),
                       QStringLiteral("Invalid TOTP code entered"));
    }
    // Erased only on success: each challenge verifies at most once, while wrong codes may be
    // retried until it expires.
    m_challenges.erase(it);
    // The verified session rises to the second level; its tokens are reissued.
    const QString accessToken = QString::fromUtf8(request.header("Authorization")->mid(7));
    // The header is present here because respond reaches verify only after bearer has resolved it;
    // the session is the one behind the caller's access token.
    const QString sessionId = m_accessTokens.value(accessToken).sessionId;
    m_sessions[sessionId].aal = QStringLiteral("aal2");
    return bundle(sessionId);
}

DoubleResponse FakeAuthService::logout(const RecordedRequest &request)
{
    // The query must be exactly "scope=local"; any other scope or an extra item is refused.
    if (request.query != QLatin1String("scope=local")) {
        return failure(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported scope"));
    }
    // Logout must be bare: no body and no Content-Type or Accept header.
    if (!request.body.isEmpty() || request.hasHeader("Content-Type") || request.hasHeader("Accept")) {
        return failure(400, QStringLiteral("bad_request"), QStringLiteral("Logout takes no body"));
    }
    const auto principal = bearer(request);
    if (!principal) {
        return failure(401, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT"));
    }
    const QString accessToken = QString::fromUtf8(request.header("Authorization")->mid(7));
    // Revoking the session ends all of its access tokens and makes its refresh tokens answer
    // session_not_found; repeating logout with the same token then gets 401.
    m_sessions[m_accessTokens.value(accessToken).sessionId].revoked = true;
    return DoubleResponse::empty(204);
}

namespace {

// The authorize request as the program builds it; an error text when it is not.
QString checkAuthorizeQuery(const QList<QPair<QString, QString>> &items, const QString &redirectPrefix)
{
    // names keeps order and duplicates for the exact comparison below; values keeps the last value
    // for each name.
    QStringList names;
    QHash<QString, QString> values;
    for (const auto &[name, value] : items) {
        names.append(name);
        values.insert(name, value);
    }
    const QString provider = values.value(QStringLiteral("provider"));
    // The sixth item depends on the provider: Apple requests send scopes="name email", Google
    // requests prompt=select_account.
    const QString last =
        provider == QLatin1String("apple") ? QStringLiteral("scopes") : QStringLiteral("prompt");
    const QStringList expected{QStringLiteral("provider"),           QStringLiteral("redirect_to"),
                               QStringLiteral("code_challenge"),     QStringLiteral("code_challenge_method"),
                               QStringLiteral("skip_http_redirect"), last};
    // The provider is checked before the item list, so an unknown provider is reported even when
    // the items are also wrong.
    if (provider != QLatin1String("google") && provider != QLatin1String("apple")) {
        return QStringLiteral("Unsupported provider.");
    }
    // Names must match in order and count, so a repeated or reordered item fails here.
    if (names != expected) {
        return QStringLiteral("Unexpected query items.");
    }
    const QString lastValue =
        provider == QLatin1String("apple") ? QStringLiteral("name email") : QStringLiteral("select_account");
    static const QRegularExpression challengeForm(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{43}")));
    // code_challenge must be 43 base64url characters, the length of an unpadded SHA-256 digest,
    // and its method must be the lowercase "s256".
    if (values.value(last) != lastValue ||
        values.value(QStringLiteral("skip_http_redirect")) != QLatin1String("true") ||
        values.value(QStringLiteral("code_challenge_method")) != QLatin1String("s256") ||
        !challengeForm.match(values.value(QStringLiteral("code_challenge"))).hasMatch()) {
        return QStringLiteral("Unexpected query values.");
    }
    // redirect_to must parse in strict mode, carry a scheme and start with the configured prefix
    // as plain text.
    const QUrl redirect(values.value(QStringLiteral("redirect_to")), QUrl::StrictMode);
    if (!redirect.isValid() || redirect.scheme().isEmpty() ||
        !values.value(QStringLiteral("redirect_to")).startsWith(redirectPrefix)) {
        return QStringLiteral("Redirect address not allowed.");
    }
    // An empty string means the query passed.
    return {};
}

QString authorizeForm(const QList<QPair<QString, QString>> &items, const QString &notice)
{
    QString hidden;
    // The checked query items ride along as hidden fields, so the POST can be checked again the
    // same way.
    for (const auto &[name, value] : items) {
        hidden += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">")
                      .arg(htmlEscape(name), htmlEscape(value));
    }
    // Names, values and the notice are HTML-escaped; the two buttons submit decision=allow or
    // decision=deny.
    return QStringLiteral(
               "<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in</title></head><body>"
               "<h1>Development sign-in</h1><p>%1</p>"
               "<form method=\"post\" action=\"/auth/v1/authorize\">%2"
               "<label>E-mail <input name=\"email\" type=\"email\" autofocus></label> "
               "<button name=\"decision\" value=\"allow\">Continue</button> "
               "<button name=\"decision\" value=\"deny\">Cancel</button></form></body></html>")
        .arg(htmlEscape(notice), hidden);
}

} // namespace

DoubleResponse FakeAuthService::authorizePage(const RecordedRequest &request)
{
    const QList<QPair<QString, QString>> items = request.queryItems().queryItems(QUrl::FullyDecoded);
    const QString problem = checkAuthorizeQuery(items, m_redirectPrefix);
    if (!problem.isEmpty()) {
        return page(400, QStringLiteral("<!doctype html><p>%1</p>").arg(htmlEscape(problem)));
    }
    // The provider is read fully decoded from the raw query; checkAuthorizeQuery has already
    // limited it to google or apple.
    const QUrlQuery query(request.query);
    const QString provider = query.queryItemValue(QStringLiteral("provider"), QUrl::FullyDecoded);
    // With an auto-approve e-mail set and that user linked to this provider, the form is skipped
    // and the browser is sent straight back with a code.
    if (m_autoApprove) {
        const auto found = userByEmail(*m_autoApprove);
        if (found && found->providers.contains(provider)) {
            return redirectWithCode(query, *found);
        }
    }
    return page(
        200, authorizeForm(
                 items, QStringLiteral("Sign in with %1 as one of the development accounts.").arg(provider)));
}

DoubleResponse FakeAuthService::authorizeSubmit(const RecordedRequest &request)
{
    // Form fields arrive in the POST body; email and decision belong to the form itself, and the
    // rest must be the hidden authorize items unchanged.
    const QUrlQuery fields = formFields(request.body);
    QList<QPair<QString, QString>> items;
    for (const auto &[name, value] : fields.queryItems(QUrl::FullyDecoded)) {
        if (name != QLatin1String("email") && name != QLatin1String("decision")) {
            items.append({name, value});
        }
    }
    const QString problem = checkAuthorizeQuery(items, m_redirectPrefix);
    if (!problem.isEmpty()) {
        return page(400, QStringLiteral("<!doctype html><p>%1</p>").arg(htmlEscape(problem)));
    }
    QUrlQuery query;
    query.setQueryItems(items);
    const QString redirect = query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded);
    // Cancel sends the browser back to redirect_to with error=access_denied and a description,
    // appended to any query it already has.
    if (fields.queryItemValue(QStringLiteral("decision")) == QLatin1String("deny")) {
        QUrl target(redirect);
        QUrlQuery back(target);
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
        back.addQueryItem(QStringLiteral("error_description"),
                          QStringLiteral("The user cancelled the sign-in"));
        target.setQuery(back);
        return {302, {{"Location", target.toEncoded()}}, {}};
    }
    const QString provider = query.queryItemValue(QStringLiteral("provider"));
    const auto found =
        userByEmail(fields.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded).trimmed().toLower());
    // An unknown e-mail, or a user not linked to this provider, shows the form again with a notice
    // and status 200.
    if (!found || !found->providers.contains(provider)) {
        return page(200,
                    authorizeForm(items, QStringLiteral("No %1 account with that e-mail.").arg(provider)));
    }
    return redirectWithCode(query, *found);
}

DoubleResponse FakeAuthService::redirectWithCode(const QUrlQuery &query, const User &user)
{
    // The code is a random UUID stored with the user, the PKCE challenge and the provider;
    // pkceGrant consumes it within 300 seconds.
    const QString code = newId();
    m_codes.insert(code,
                   AuthCode{user.id, query.queryItemValue(QStringLiteral("code_challenge")),
                            query.queryItemValue(QStringLiteral("provider")), m_clock->now().addSecs(300)});
    QUrl target(query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
    QUrlQuery back(target);
    back.addQueryItem(QStringLiteral("code"), code);
    target.setQuery(back);
    // A 302 with Location, plus a short HTML body for clients that display it.
    return {302,
            {{"Location", target.toEncoded()}, {"Content-Type", "text/html; charset=utf-8"}},
            "<!doctype html><p>Returning to the app.</p>"};
}

} // namespace velbrook::doubles

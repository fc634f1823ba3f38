// The second factor: the Auth API's user and factor calls, the challenge and the code.
#include "client/MacMfaRequired.h"
#include "client/VelbrookClient.h"

namespace velbrook {

namespace {

// A factor as listed in the Auth user record; requireMfaIfNeeded keeps only those with status
// "verified" and prefers type "totp".
struct Factor {
    QString id;
    QString status;
    QString factorType;

    static Factor fromJson(const QJsonObject &object)
    {
        const JSONFields fields(object, QStringLiteral("Factor"));
        return {fields.string(QStringLiteral("id")), fields.string(QStringLiteral("status")),
                fields.string(QStringLiteral("factor_type"))};
    }
};

struct AuthUser {
    QString id;
    // Nothing here, or a list with no verified factor, means no second factor is asked for.
    std::optional<QList<Factor>> factors;

    static AuthUser fromJson(const QJsonObject &object)
    {
        const JSONFields fields(object, QStringLiteral("User"));
        return {fields.string(QStringLiteral("id")), fields.optionalList<Factor>(QStringLiteral("factors"))};
    }
};

struct Challenge {
    QString id;

    static Challenge fromJson(const QJsonObject &object)
    {
        return {JSONFields(object, QStringLiteral("Challenge")).string(QStringLiteral("id"))};
    }
};

// Every malformed Auth answer becomes this one server error, so decoding details never reach the
// user.
VelbrookError unexpectedAnswer()
{
    return VelbrookError::server(QStringLiteral("The sign-in service returned an unexpected response."));
}

template <typename Record> Record decodeAuthAnswer(const QByteArray &body)
{
    try {
        return decodeJSON<Record>(body);
    } catch (const JSONDecodingError &) {
        throw unexpectedAnswer();
    }
}

// Exactly six ASCII digits: "012345" passes, while "12345", "1234567" or full-width digits fail,
// since each UTF-16 unit is compared with '0' and '9'.
bool isSixDigits(const QString &code)
{
    return code.size() == 6 &&
           std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

QCoro::Task<QByteArray> VelbrookClient::authServiceRequest(QString path, QByteArray method,
                                                           AuthTokenBundle token,
                                                           MacConfiguration configuration,
                                                           QMap<QString, QString> body)
{
    // The path is relative to "auth/v1/", for example "factors/<id>/verify"; an unusable Auth
    // address fails before any exchange is built.
    const auto url = authAddress(configuration, path, {});
    if (!url) {
        throw VelbrookError::configuration(QStringLiteral("Velbrook sign-in is not configured."));
    }
    HttpExchange exchange = authUserExchange(*url, method, token, configuration);
    exchange.request.setRawHeader("Content-Type", "application/json");
    // Only a POST carries a body, with the map's pairs as JSON string fields; a GET still gets the
    // Content-Type header but sends nothing.
    if (method == "POST") {
        QJsonObject object;
        for (auto it = body.cbegin(); it != body.cend(); ++it) {
            object.insert(it.key(), it.value());
        }
        exchange.body = makeJSONEncoder().encode(object);
    }
    HttpResponse response;
    try {
        response = co_await transmit(std::move(exchange));
    } catch (...) {
        throw VelbrookError::network(QStringLiteral("Secure verification is unavailable."));
    }
    // A 429 gets its own message, and every other non-2xx status, a wrong code included, gets the
    // one general verification message.
    if (response.status == 429) {
        throw VelbrookError::authentication(
            QStringLiteral("Too many verification attempts. Wait a moment and try again."));
    }
    if (response.status < 200 || response.status > 299) {
        throw VelbrookError::authentication(
            QStringLiteral("Verification failed. Check the code or sign in again."));
    }
    co_return response.body;
}

QCoro::Task<> VelbrookClient::requireMfaIfNeeded(AuthTokenBundle token, MacAuthenticationContext context,
                                                 MacConfiguration configuration)
{
    // Any earlier challenge is dropped first, so a sign-in that needs no second factor, or one
    // that fails before the challenge, leaves nothing pending.
    m_pendingMfa.reset();
    const QByteArray userBody =
        co_await authServiceRequest(QStringLiteral("user"), "GET", token, configuration);
    const AuthUser user = decodeAuthAnswer<AuthUser>(userBody);
    if (user.id != token.user.id) {
        throw VelbrookError::authentication(QStringLiteral("Secure sign-in returned a different account."));
    }
    if (!user.factors) {
        co_return;
    }
    QList<Factor> verified;
    std::copy_if(user.factors->cbegin(), user.factors->cend(), std::back_inserter(verified),
                 [](const Factor &factor) { return factor.status == QLatin1String("verified"); });
    // Verified factors are ordered totp first, keeping the service's order otherwise: [phone A,
    // totp B, totp C] becomes [B, C, A], and B is challenged.
    std::stable_sort(verified.begin(), verified.end(), [](const Factor &a, const Factor &b) {
        return a.factorType == QLatin1String("totp") && b.factorType != QLatin1String("totp");
    });
    if (verified.isEmpty()) {
        co_return;
    }
    const Factor chosen = verified.first();
    const QByteArray challengeBody = co_await authServiceRequest(
        QStringLiteral("factors/") + chosen.id + QStringLiteral("/challenge"), "POST", token, configuration);
    const Challenge challenge = decodeAuthAnswer<Challenge>(challengeBody);
    // The challenge is stored with the token, context, factor and an expiry; then MacMfaRequired
    // is thrown so the caller asks for a code and goes on with verifyMfa.
    m_pendingMfa =
        PendingMacAuthentication{token, context, chosen.id, challenge.id,
                                 m_clock->now().addSecs(PendingMacAuthentication::lifetimeSeconds)};
    throw MacMfaRequired();
}

QCoro::Task<StoredAccount> VelbrookClient::verifyMfa(QString code)
{
    // A copy: a new sign-in or a cleared challenge meanwhile does not change this one.
    const std::optional<PendingMacAuthentication> pending = m_pendingMfa;
    // A challenge at exactly its expiry time counts as expired, and an expired or missing one is
    // cleared, while a malformed code below leaves the challenge for another try.
    if (!pending || pending->expiresAt <= m_clock->now()) {
        m_pendingMfa.reset();
        throw VelbrookError::authentication(
            QStringLiteral("Verification expired. Sign in again to request a new code."));
    }
    if (!isSixDigits(code)) {
        throw VelbrookError::validation(QStringLiteral("Enter the six-digit verification code."));
    }
    const MacConfiguration configuration = co_await loadConfiguration(false);
    const QMap<QString, QString> body{{QStringLiteral("challenge_id"), pending->challengeID},
                                      {QStringLiteral("code"), code}};
    // A wrong code fails here with the general verification error, and the challenge stays pending
    // for another attempt.
    const QByteArray answer = co_await authServiceRequest(QStringLiteral("factors/") + pending->factorID +
                                                              QStringLiteral("/verify"),
                                                          "POST", pending->token, configuration, body);
    AuthTokenBundle verified;
    try {
        // The verify answer is a new token pair; completeSignIn checks the account and saves this
        // pair, not the token from the password step.
        verified = AuthTokenBundle::decode(answer, *m_clock);
    } catch (const JSONDecodingError &) {
        throw unexpectedAnswer();
    }
    if (verified.user.id != pending->token.user.id) {
        m_pendingMfa.reset();
        throw VelbrookError::authentication(QStringLiteral("Verification returned a different account."));
    }
    co_return co_await completeSignIn(verified, pending->context);
}

} // namespace velbrook

// Google and Apple sign-in through the backend's authorize page with PKCE.
#include "foundation/api/OAuthIntentRequest.h"
#include "foundation/api/OAuthIntentResponse.h"
#include "client/PKCE.h"
#include "client/UserText.h"
#include "client/VelbrookClient.h"

namespace velbrook {

namespace {

// Any provider other than apple is named Google here, so every message built with this name says
// Google unless the provider is apple.
QString displayName(OAuthProvider provider)
{
    return provider == OAuthProvider::apple ? QStringLiteral("Apple") : QStringLiteral("Google");
}

// Shared by beginOAuth and exchangeOAuthCode for the case where authAddress cannot build an Auth
// API address from the configuration.
VelbrookError notConfigured()
{
    return VelbrookError::configuration(QStringLiteral("Velbrook sign-in is not configured."));
}

// Thrown when the callback carries no query items, lacks auth_state, carries a state other than
// the flow's, or has no usable code.
VelbrookError unverifiedCallback()
{
    return VelbrookError::authentication(
        QStringLiteral("Secure sign-in could not verify the app that started it."));
}

} // namespace

// The returned flow must be kept by the caller and passed back to completeOAuth, because its state
// and code verifier are checked and spent there.
QCoro::Task<MacOAuthFlow> VelbrookClient::beginOAuth(OAuthProvider provider, MacOAuthRole role)
{
    const MacConfiguration configuration = co_await loadConfiguration(false);
    // A configuration without a provider list allows every provider in allOAuthProviders(); a list
    // that is present, even an empty one, allows only its members.
    if (!configuration.oauthProviders.value_or(allOAuthProviders()).contains(provider)) {
        throw VelbrookError::configuration(QStringLiteral("Sign in with ") + displayName(provider) +
                                           QStringLiteral(" is temporarily unavailable."));
    }
    const OAuthIntentRequest intent{QStringLiteral("oauth"), provider, QStringLiteral("native"), role,
                                    QStringLiteral("mac")};
    HttpExchange intentRequest =
        makeRequest(QStringLiteral("/api/auth/intent"), "POST", {}, std::nullopt, intent.toJson());
    // The state in this answer ties the later callback to this flow: it is sent out in the return
    // address and compared again in oauthCode.
    const OAuthIntentResponse answer = co_await send<OAuthIntentResponse>(std::move(intentRequest));

    MacOAuthFlow flow;
    flow.provider = provider;
    flow.role = role;
    flow.state = answer.state;
    // Only the challenge derived from this verifier leaves the app here; the verifier itself is
    // sent later by exchangeOAuthCode.
    flow.codeVerifier = makeCodeVerifier(32);
    const auto returnAddress = address(
        m_baseURL, QStringLiteral("api/auth/native-callback"),
        {{QStringLiteral("auth_state"), answer.state}, {QStringLiteral("mac_oauth"), QStringLiteral("1")}});
    // address() yields nothing when the callback cannot be built from m_baseURL, and sign-in stops
    // before any browser page opens.
    if (!returnAddress) {
        throw VelbrookError::configuration(QStringLiteral("Velbrook’s OAuth callback is invalid."));
    }
    QueryItems items{{QStringLiteral("provider"), rawValue(provider)},
                     {QStringLiteral("redirect_to"), returnAddress->toString(QUrl::FullyEncoded)},
                     {QStringLiteral("code_challenge"), codeChallenge(flow.codeVerifier)},
                     {QStringLiteral("code_challenge_method"), QStringLiteral("s256")},
                     {QStringLiteral("skip_http_redirect"), QStringLiteral("true")}};
    // Apple is asked for the name and email scopes; Google gets prompt=select_account so the
    // account chooser is shown instead of a silent reuse of the last account.
    if (provider == OAuthProvider::apple) {
        items.append({QStringLiteral("scopes"), QStringLiteral("name email")});
    } else {
        items.append({QStringLiteral("prompt"), QStringLiteral("select_account")});
    }
    const auto authorize = authAddress(configuration, QStringLiteral("authorize"), items);
    if (!authorize) {
        throw notConfigured();
    }
    flow.authorizationURL = *authorize;
    co_return flow;
}

QString VelbrookClient::oauthCode(const QString &callbackURL, const MacOAuthFlow &flow)
{
    // Exact, case-sensitive text: QUrl would lower-case the scheme and host.
    const QString expected = QStringLiteral("velbrook-mac://oauth/callback");
    const QString rest = callbackURL.mid(expected.size());
    if (!callbackURL.startsWith(expected) ||
        !(rest.isEmpty() || rest.startsWith(QLatin1Char('?')) || rest.startsWith(QLatin1Char('#'))) ||
        !QUrl(callbackURL, QUrl::StrictMode).isValid()) {
        throw VelbrookError::authentication(
            QStringLiteral("Secure sign-in returned through an invalid callback."));
    }
    QString query;
    if (rest.startsWith(QLatin1Char('?'))) {
        // The fragment is dropped: "?code=a&auth_state=s#x" gives the query "code=a&auth_state=s".
        // Items that appear only after '#' are never read.
        query = rest.mid(1).section(QLatin1Char('#'), 0, 0);
    }
    QHash<QString, QString> items;
    if (!query.isEmpty()) {
        for (const QString &item : query.split(QLatin1Char('&'))) {
            const qsizetype equals = item.indexOf(QLatin1Char('='));
            const QString name =
                QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toUtf8());
            const QString value =
                equals < 0 ? QString() : QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
            // The first occurrence of a name wins: "code=a&code=b" yields the code "a".
            if (!items.contains(name)) {
                items.insert(name, value);
            }
        }
    }
    if (items.isEmpty()) {
        throw unverifiedCallback();
    }
    // An error item outranks any code in the same callback.
    if (items.contains(QStringLiteral("error"))) {
        if (items.value(QStringLiteral("error")) == QLatin1String("access_denied")) {
            throw VelbrookError::authentication(QStringLiteral("Sign in was cancelled."));
        }
        throw VelbrookError::authentication(displayName(flow.provider) +
                                            QStringLiteral(" could not complete secure sign-in."));
    }
    const QString code = items.value(QStringLiteral("code"));
    // The code is returned only when the state matches exactly and the code has between 1 and 2048
    // graphemes.
    if (!items.contains(QStringLiteral("auth_state")) ||
        items.value(QStringLiteral("auth_state")) != flow.state || code.isEmpty() ||
        graphemeCount(code) > 2048) {
        throw unverifiedCallback();
    }
    return code;
}

// Trades the callback code and the flow's verifier at the token endpoint (grant_type=pkce); the
// request carries no user token, only the anon key.
QCoro::Task<OAuthTokenExchangeResponse> VelbrookClient::exchangeOAuthCode(QString code, MacOAuthFlow flow,
                                                                          MacConfiguration configuration)
{
    const auto url = authAddress(configuration, QStringLiteral("token"),
                                 {{QStringLiteral("grant_type"), QStringLiteral("pkce")}});
    if (!url) {
        throw notConfigured();
    }
    HttpExchange exchange{QNetworkRequest(*url)};
    exchange.method = "POST";
    exchange.timeout = m_timeouts.codeExchange;
    exchange.request.setRawHeader("Content-Type", "application/json");
    exchange.request.setRawHeader("Accept", "application/json");
    exchange.request.setRawHeader("apikey", configuration.supabaseAnonKey.toUtf8());
    exchange.body = makeJSONEncoder().encode(QJsonObject{
        {QStringLiteral("auth_code"), code}, {QStringLiteral("code_verifier"), flow.codeVerifier}});
    HttpResponse response;
    try {
        response = co_await transmit(std::move(exchange));
    } catch (...) {
        // Every transport failure becomes this one network error, whatever its cause; non-2xx
        // answers are reported as authentication failures below.
        throw VelbrookError::network(
            QStringLiteral("Velbrook could not verify secure sign-in. Check your connection and try again."));
    }
    if (response.status < 200 || response.status > 299) {
        throw VelbrookError::authentication(
            QStringLiteral("Secure sign-in expired or could not be verified. Please try again."));
    }
    try {
        // Only a decoding error is swallowed here, so control reaches the server error below; any
        // other exception from fromJson propagates unchanged.
        co_return OAuthTokenExchangeResponse::fromJson(parseJSONObject(response.body), *m_clock);
    } catch (const JSONDecodingError &) {
    }
    throw VelbrookError::server(QStringLiteral("The sign-in service returned an unexpected response."));
}

QCoro::Task<StoredAccount> VelbrookClient::completeOAuth(QString callbackURL, MacOAuthFlow flow,
                                                         MacAuthenticationContext context,
                                                         std::optional<QString> expectedAccountID)
{
    // The callback is checked before any network work, so a forged or malformed callback fails
    // without loading configuration.
    const QString code = oauthCode(callbackURL, flow);
    const MacConfiguration configuration = co_await loadConfiguration(false);
    const OAuthTokenExchangeResponse exchange = co_await exchangeOAuthCode(code, flow, configuration);
    // When a known account is being re-authenticated, a token for another user is refused before
    // MFA runs or anything is stored.
    if (expectedAccountID && exchange.token.user.id != *expectedAccountID) {
        throw VelbrookError::authentication(QStringLiteral("That ") + displayName(flow.provider) +
                                            QStringLiteral(" account belongs to a different Velbrook user."));
    }
    const bool apple = flow.provider == OAuthProvider::apple;
    context.signInMethod = apple ? AccountSignInMethod::apple : AccountSignInMethod::google;
    context.oauthState = flow.state;
    // A provider refresh token is kept only for Apple; a Google flow clears any value the caller's
    // context carried.
    context.providerRefreshToken = apple ? exchange.providerRefreshToken : std::nullopt;
    // MFA has to pass before completeSignIn commits the token.
    co_await requireMfaIfNeeded(exchange.token, context, configuration);
    co_return co_await completeSignIn(exchange.token, context);
}

} // namespace velbrook

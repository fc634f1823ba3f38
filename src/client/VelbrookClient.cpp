/*
 * Builds and sends the client's requests to the Velbrook service and the Auth API, and turns every
 * outcome into an error fit for the user. address composes the URLs, makeRequest and
 * authUserExchange add headers and timeouts, and transmit hands an exchange to the shared network
 * manager. sendForBody maps each status to a body or an error, and authorizedExchange wraps it
 * with one token refresh. loadConfiguration fetches and caches the configuration that the Auth
 * addresses come from.
 */
#include "client/VelbrookClient.h"

#include "client/TokenRefreshFlight.h"
#include "foundation/api/APIErrorPayload.h"
#include "foundation/keychain/KeychainVault.h"
#include "foundation/base/SecureTransport.h"
#include "foundation/store/SharedStore.h"
#include "foundation/base/VelbrookConfiguration.h"

#include <QNetworkAccessManager>

namespace velbrook {

namespace {

VelbrookError invalidServerAddress()
{
    return VelbrookError::configuration(QStringLiteral("Velbrook’s server address is invalid."));
}

VelbrookError couldNotConnect()
{
    return VelbrookError::network(
        QStringLiteral("Velbrook could not connect. Check your internet connection and try again."));
}

// The service's own words for a failure: its trimmed "error" text, when there is one.
std::optional<QString> errorText(const QByteArray &body)
{
    // A body that does not decode, or an error that is missing or blank, gives nothing, so callers
    // fall back to their own wording; an error of "  Slot taken " comes back as "Slot taken".
    try {
        const auto text = decodeJSON<APIErrorPayload>(body).error;
        if (text && !text->trimmed().isEmpty()) {
            return text->trimmed();
        }
    } catch (const JSONDecodingError &) {
    }
    return std::nullopt;
}

} // namespace

// Only pointers are kept, so the network manager, vault, store and clock must outlive the client.
VelbrookClient::VelbrookClient(QUrl baseURL, QNetworkAccessManager &network, SessionTokenVault &vault,
                               SharedStore &store, const Clock &clock, Timeouts timeouts)
    : m_baseURL(std::move(baseURL)), m_network(&network), m_vault(&vault), m_store(&store), m_clock(&clock),
      m_timeouts(timeouts)
{}

VelbrookClient::~VelbrookClient() = default;

VelbrookClient &VelbrookClient::shared()
{
    // A function-local static builds the client once; neither it nor its network manager is ever
    // deleted, and the clock and timeouts take their defaults.
    static VelbrookClient *client = [] {
        auto *network = new QNetworkAccessManager;
        return new VelbrookClient(VelbrookConfiguration::apiBaseURL(), *network, KeychainVault::shared(),
                                  SharedStore::shared());
    }();
    return *client;
}

std::optional<QUrl> VelbrookClient::address(const QUrl &base, const QString &path, const QueryItems &query)
{
    if (!base.isValid() || base.isRelative() || base.host().isEmpty()) {
        return std::nullopt;
    }
    QString trimmed = path;
    // All outer slashes go and inner ones stay: "//sessions/42/" becomes "sessions/42", so the
    // join below adds exactly one separator.
    while (trimmed.startsWith(QLatin1Char('/'))) {
        trimmed.remove(0, 1);
    }
    while (trimmed.endsWith(QLatin1Char('/'))) {
        trimmed.chop(1);
    }
    QUrl url = base;
    // A base path of "/v1" becomes "/v1/" and an empty one becomes "/", so "sessions" yields
    // "/v1/sessions" or "/sessions".
    QString basePath = url.path(QUrl::FullyDecoded);
    if (!basePath.endsWith(QLatin1Char('/'))) {
        basePath += QLatin1Char('/');
    }
    url.setPath(basePath + trimmed, QUrl::DecodedMode);
    url.setFragment(QString());
    QString encoded;
    // Each pair is percent-encoded here and set in strict mode, so QUrl does not encode it again;
    // ("q", "a+b") gives "q=a%2Bb", and an empty list clears any query the base carried.
    for (const auto &[name, value] : query) {
        if (!encoded.isEmpty()) {
            encoded += QLatin1Char('&');
        }
        encoded += QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=') +
                   QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    url.setQuery(query.isEmpty() ? QString() : encoded, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

HttpExchange VelbrookClient::makeRequest(const QString &path, const QByteArray &method,
                                         const QueryItems &query, const std::optional<QString> &accessToken,
                                         const std::optional<QJsonObject> &body) const
{
    // A token never goes to an address that is not https (or http to this machine).
    const auto url = SecureTransport::allowsUrl(m_baseURL) ? address(m_baseURL, path, query) : std::nullopt;
    if (!url) {
        throw invalidServerAddress();
    }
    HttpExchange exchange{QNetworkRequest(*url)};
    exchange.method = method;
    exchange.timeout = m_timeouts.service;
    exchange.request.setRawHeader("Accept", "application/json");
    if (accessToken) {
        exchange.request.setRawHeader("Authorization", "Bearer " + accessToken->toUtf8());
    }
    if (body) {
        exchange.request.setRawHeader("Content-Type", "application/json");
        exchange.body = makeJSONEncoder().encode(*body);
    }
    return exchange;
}

HttpExchange VelbrookClient::authUserExchange(const QUrl &url, const QByteArray &method,
                                              const AuthTokenBundle &token,
                                              const MacConfiguration &configuration) const
{
    // The address is used as given; authServiceRequest supplies one already passed through
    // authAddress, and this exchange takes the Auth timeout rather than the service one.
    HttpExchange exchange{QNetworkRequest(url)};
    exchange.method = method;
    exchange.timeout = m_timeouts.authService;
    exchange.request.setRawHeader("apikey", configuration.supabaseAnonKey.toUtf8());
    exchange.request.setRawHeader("Authorization", "Bearer " + token.accessToken.toUtf8());
    return exchange;
}

QCoro::Task<HttpResponse> VelbrookClient::transmit(HttpExchange exchange)
{
    // Both sendForBody and authServiceRequest send through here, on the shared network manager.
    co_return co_await exchange.send(*m_network);
}

QCoro::Task<QByteArray> VelbrookClient::sendForBody(HttpExchange request)
{
    HttpResponse response;
    try {
        response = co_await transmit(std::move(request));
    } catch (...) {
        // Time-outs, refused connections, TLS failures: never the transport's own text.
        throw couldNotConnect();
    }
    // A 204 returns its possibly empty body. A 401 skips the body and becomes APIRequestError, the
    // signal authorizedExchange refreshes on. A 403 and any other 4xx, such as 404 or 422, use the
    // service's text when it has one. Anything else, 302 and 500 included, is a server error.
    if (response.status >= 200 && response.status <= 299) {
        co_return response.body;
    }
    if (response.status == 401) {
        throw APIRequestError::unauthorized();
    }
    const std::optional<QString> text = errorText(response.body);
    if (response.status == 403) {
        throw VelbrookError::authorization(
            text.value_or(QStringLiteral("This account cannot access that session.")));
    }
    if (response.status >= 400 && response.status <= 499) {
        throw VelbrookError::validation(
            text.value_or(QStringLiteral("That request could not be completed.")));
    }
    throw VelbrookError::server(text.value_or(QStringLiteral("Velbrook is temporarily unavailable.")));
}

QCoro::Task<QByteArray> VelbrookClient::authorizedExchange(QString accountID, QString path, QByteArray method,
                                                           QueryItems query, std::optional<QJsonObject> body)
{
    // A 401 on the first send leads to one refresh and one resend, and a 401 on the resend reaches
    // the caller. Every other error passes straight through with no refresh. The refresh sits
    // after the try because C++ forbids co_await inside a catch handler.
    const AuthTokenBundle token = co_await validAccessToken(accountID);
    try {
        co_return co_await sendForBody(makeRequest(path, method, query, token.accessToken, body));
    } catch (const APIRequestError &) {
    }
    const AuthTokenBundle refreshed = co_await refresh(token, accountID);
    co_return co_await sendForBody(makeRequest(path, method, query, refreshed.accessToken, body));
}

QCoro::Task<MacConfiguration> VelbrookClient::loadConfiguration(bool force)
{
    if (!force && m_configuration) {
        // QCoro moves from a non-const lvalue given to co_return: hand it a copy.
        co_return MacConfiguration(*m_configuration);
    }
    const QByteArray body =
        co_await sendForBody(makeRequest(QStringLiteral("/api/mac/config"), "GET", {}, std::nullopt));
    MacConfiguration loaded = decodeServiceResponse<MacConfiguration>(body);
    // This check throws before anything is cached, so a failed load, forced or not, leaves any
    // earlier configuration in place and the next call fetches again.
    if (loaded.version != 1) {
        throw VelbrookError::configuration(
            QStringLiteral("This version of Velbrook for Mac needs to be updated."));
    }
    // The scheme is judged on the text as sent: QUrl has already lower-cased it.
    if (!SecureTransport::allows(parseJSONObject(body).value(QStringLiteral("supabaseUrl")).toString())) {
        // Only the Auth address is blanked; the rest of the configuration is still cached and
        // returned.
        loaded.supabaseUrl = QUrl();
    }
    m_configuration = loaded;
    co_return loaded;
}

std::optional<QUrl> VelbrookClient::authAddress(const MacConfiguration &configuration,
                                                const QString &endpoint, const QueryItems &query)
{
    // Passwords and tokens go only to https, or http on this machine.
    if (!SecureTransport::allowsUrl(configuration.supabaseUrl)) {
        return std::nullopt;
    }
    return address(configuration.supabaseUrl, QStringLiteral("auth/v1/") + endpoint, query);
}

} // namespace velbrook

/*
 * Runs a local HTTP double for tests. Every incoming request is logged before an answer is chosen,
 * and tests read the log back through requests() using the same method and path patterns as
 * scripts. An answer comes from the first matching script, counted scripts being used up, or falls
 * back to the respond() handler. The response is then encoded by hand and written now or after a
 * delay, cut short, replaced by raw bytes, or never sent.
 */
#include "doubles/DoubleHttpServer.h"

#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace velbrook::doubles {

namespace {

// These names are stored in each record and compared with script methods. An unlisted method
// becomes "UNKNOWN", which only a "*" script matches.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

// The phrase only fills the status line; codes not listed get "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool matches(const QString &pattern, const QString &value)
{
    if (pattern == QLatin1String("*")) {
        return true;
    }
    if (pattern.endsWith(QLatin1Char('*'))) {
        return value.startsWith(pattern.chopped(1));
    }
    return pattern == value;
}

} // namespace

// Status 200 with body "{}" and no headers encodes as "HTTP/1.1 200 OK", then "Content-Length: 2",
// a blank line and "{}". A scripted Content-Length is kept as given, even if it is wrong, which
// lets tests send inconsistent lengths.
QByteArray encodeHttpResponse(const DoubleResponse &response, bool headRequest)
{
    QByteArray bytes =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    bool hasLength = false;
    for (const auto &[name, value] : response.headers) {
        hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        bytes += name + ": " + value + "\r\n";
    }
    // 1xx, 204 and 304 responses get neither a body nor an added Content-Length.
    const bool bodyless = response.status == 204 || response.status == 304 || response.status < 200;
    if (!hasLength && !bodyless) {
        bytes += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    bytes += "\r\n";
    // A HEAD reply keeps the Content-Length of the full body but omits the body itself.
    if (!headRequest && !bodyless) {
        bytes += response.body;
    }
    return bytes;
}

DoubleHttpServer::DoubleHttpServer(QObject *parent) : QAbstractHttpServer(parent)
{}

DoubleHttpServer::~DoubleHttpServer() = default;

bool DoubleHttpServer::start(quint16 port)
{
    // listen reports the bound port, or 0 on failure. Passing 0 lets the system pick a port, which
    // baseUrl then uses.
    m_port = listen(QHostAddress::LocalHost, port);
    return m_port != 0;
}

QUrl DoubleHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QUrl DoubleHttpServer::url(const QString &path, const QString &query) const
{
    QUrl result = baseUrl();
    result.setPath(path);
    if (!query.isEmpty()) {
        // StrictMode expects the query to be encoded already.
        result.setQuery(query, QUrl::StrictMode);
    }
    return result;
}

void DoubleHttpServer::script(const QByteArray &method, const QString &path, const ScriptedAnswer &answer,
                              int times)
{
    // Scripts are checked in insertion order, so an earlier match shadows later ones for the same
    // request.
    m_scripts.append({method, path, answer, times});
}

void DoubleHttpServer::clearScripts()
{
    m_scripts.clear();
}

QList<RecordedRequest> DoubleHttpServer::requests(const QByteArray &method, const QString &path) const
{
    QList<RecordedRequest> found;
    for (const RecordedRequest &request : m_log) {
        if ((method == "*" || request.method == method) && matches(path, request.path)) {
            found.append(request);
        }
    }
    return found;
}

std::optional<ScriptedAnswer> DoubleHttpServer::takeScript(const RecordedRequest &request)
{
    for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it) {
        if ((it->method == "*" || it->method == request.method) && matches(it->path, request.path)) {
            ScriptedAnswer answer = it->answer;
            // A script counted as `always` is never used up. Otherwise times=2 answers once and
            // drops to 1, then answers again, drops to 0 and is erased. The answer is copied
            // before the erase.
            if (it->remaining != always && --it->remaining <= 0) {
                m_scripts.erase(it);
            }
            return answer;
        }
    }
    return std::nullopt;
}

bool DoubleHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    recorded.path = request.url().path();
    recorded.query = request.url().query(QUrl::FullyEncoded);
    recorded.headers = request.headers();
    recorded.body = request.body();
    recorded.bodySize = recorded.body.size();
    recorded.at = QDateTime::currentDateTimeUtc();
    // Logged before any answer is chosen, so requests left unanswered are still visible to tests.
    // The timestamp is wall-clock UTC.
    m_log.append(recorded);
    emit requestReceived(recorded);

    // Requests with no matching script fall back to a default ScriptedAnswer built by delayed with
    // an empty duration.
    const ScriptedAnswer answer = takeScript(recorded).value_or(ScriptedAnswer::delayed({}));
    DoubleResponse response;
    if (answer.runHandler) {
        // The handler runs whenever runHandler is set, even if a scripted status then replaces its
        // response.
        response = respond(recorded);
    }
    if (answer.status) {
        response = DoubleResponse{*answer.status, answer.headers, answer.body};
    }
    if (answer.neverAnswer) {
        // Nothing is written and the connection stays open, so the client sees only its own
        // timeout.
        return true;
    }
    if (answer.delay.count() > 0) {
        // The socket may close before the timer fires. The guard skips delivery then, and the
        // lambda holds its own copies of the request, response and answer.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(answer.delay, this, [this, guarded, recorded, response, answer] {
            if (guarded) {
                deliver(guarded, recorded, response, answer);
            }
        });
    } else {
        deliver(socket, recorded, response, answer);
    }
    return true;
}

void DoubleHttpServer::deliver(QTcpSocket *socket, const RecordedRequest &request,
                               const DoubleResponse &response, const ScriptedAnswer &answer)
{
    if (answer.rawReply) {
        // Raw bytes bypass encoding entirely, and the connection closes right after them.
        socket->write(*answer.rawReply);
        socket->disconnectFromHost();
        return;
    }
    QByteArray bytes = encodeHttpResponse(response, request.method == "HEAD");
    if (answer.closeAfterBytes) {
        // Sends only the first N bytes of the encoded response and then closes, cutting the reply
        // mid-stream.
        socket->write(bytes.left(*answer.closeAfterBytes));
        socket->disconnectFromHost();
        return;
    }
    // A normal reply leaves the connection open.
    socket->write(bytes);
}

void DoubleHttpServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    // Answers with an empty 404.
    socket->write(encodeHttpResponse(DoubleResponse::empty(404), false));
}

} // namespace velbrook::doubles

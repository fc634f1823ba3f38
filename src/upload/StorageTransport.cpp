/*
 * Sends storage requests on a libcurl multi handle that Qt socket notifiers and one single-shot
 * timer drive. send sets up the channel's easy handle and registers a Transfer that lives in its
 * own coroutine frame, then suspends. drive runs libcurl, noteProgress reports body progress and
 * records movement, and collectFinished or end marks the Transfer done and resumes send. send then
 * turns the Transfer's flags and libcurl's result into a response or an exception. Each Transfer's
 * idle timer compares the time since its body last moved against the transport's idle timeout.
 */
#include "upload/StorageTransport.h"

#include "foundation/base/SecureTransport.h"
#include "foundation/base/VelbrookError.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSocketNotifier>

#include <cerrno>
#include <coroutine>
#include <new>
#include <utility>

#include <unistd.h>

namespace velbrook {

namespace {

// Large enough that a 6 MiB chunk takes a handful of turns of the event loop, small enough
// to keep the uploader's memory flat.
constexpr long uploadBufferBytes = 1024 * 1024;

void initialiseLibcurl()
{
    // The function-local static runs curl_global_init once per process; a failed result stays
    // stored, so every later call throws again.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK) {
        throw std::bad_alloc();
    }
}

// Example: name "X" with value "1" gives "X: 1", and with an empty value gives "X;".
QByteArray headerLine(const QByteArray &name, const QByteArray &value)
{
    // libcurl reads "Name:" as "remove this header" and sends "Name;" as an empty one.
    return value.isEmpty() ? name + ';' : name + ": " + value;
}

} // namespace

// The proxy as libcurl takes it; an empty address means a direct connection.
struct StorageTransport::Proxy {
    // False when the session offers proxies but none of them can carry this request; send then
    // refuses the request.
    bool usable = true;
    QByteArray address;
    QByteArray user;
    QByteArray password;
};

// One request in flight. Lives in the frame of the send() that awaits it.
struct StorageTransport::Transfer {
    // Borrows the channel's handle without owning it, so the StorageChannel must outlive the
    // request.
    Transfer(CURL *curl, StorageRequest outgoing) : handle(curl), request(std::move(outgoing)) {}
    // The header list is handed to libcurl through CURLOPT_HTTPHEADER and read while the transfer
    // runs, so it is freed only with the Transfer.
    ~Transfer() { curl_slist_free_all(headers); }
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    CURL *handle;
    StorageRequest request;
    curl_slist *headers = nullptr;
    bool viaProxy = false;
    // Body bytes handed to libcurl, and body bytes sent as last seen.
    qint64 position = 0;
    // position can move back through seekBody when libcurl resends the body; sent only follows
    // libcurl's upload count.
    qint64 sent = 0;
    // When a body byte last left (or the request started), and the check of that.
    std::chrono::steady_clock::time_point lastMoved = std::chrono::steady_clock::now();
    QTimer idle;
    bool readFailed = false;
    bool cancelled = false;
    bool timedOut = false;
    // Set by collectFinished or end before resuming; Completion reads it so that an already ended
    // transfer is not awaited.
    bool done = false;
    CURLcode result = CURLE_OK;
    StorageResponse response;
    std::coroutine_handle<> waiter;

    void resume()
    {
        // Clearing the waiter before resuming makes a second resume do nothing; once send runs on,
        // this Transfer may be gone, so nothing here touches it afterwards.
        if (const std::coroutine_handle<> next = std::exchange(waiter, {})) {
            next.resume();
        }
    }

    struct Completion {
        Transfer *transfer;
        bool await_ready() const noexcept { return transfer->done; }
        void await_suspend(std::coroutine_handle<> awaiting) noexcept { transfer->waiter = awaiting; }
        void await_resume() const noexcept {}
    };

    // Caps each read at the body's remainder. Example: length 6 MiB, position 5.5 MiB and a 1 MiB
    // buffer give wanted = 0.5 MiB. A return of 0 at the end tells libcurl the body is complete.
    static size_t readBody(char *buffer, size_t size, size_t count, void *data)
    {
        auto *transfer = static_cast<Transfer *>(data);
        const StorageRequest::Body &body = *transfer->request.body;
        const qint64 wanted =
            std::min<qint64>(static_cast<qint64>(size * count), body.length - transfer->position);
        if (wanted <= 0) {
            return 0;
        }
        ssize_t read = 0;
        // Retries a pread interrupted by a signal; any other failure ends the loop.
        do {
            read =
                pread(body.descriptor, buffer, static_cast<size_t>(wanted), body.offset + transfer->position);
        } while (read < 0 && errno == EINTR);
        // The file ending early means it changed under us: nothing of it may go out as the chunk.
        if (read <= 0) {
            transfer->readFailed = true;
            return CURL_READFUNC_ABORT;
        }
        // pread may return fewer bytes than wanted; position advances by what was actually read.
        transfer->position += read;
        return static_cast<size_t>(read);
    }

    // libcurl sends the body again when a kept connection turns out closed before any answer.
    static int seekBody(void *data, curl_off_t offset, int origin)
    {
        auto *transfer = static_cast<Transfer *>(data);
        // Only absolute positions inside the body are accepted, so a resend restarts from a known
        // place in the chunk.
        if (origin != SEEK_SET || offset < 0 || offset > transfer->request.body->length) {
            return CURL_SEEKFUNC_CANTSEEK;
        }
        transfer->position = offset;
        return CURL_SEEKFUNC_OK;
    }

    static size_t readHeader(char *data, size_t size, size_t count, void *target)
    {
        auto *transfer = static_cast<Transfer *>(target);
        // trimmed drops the CRLF; the blank line that ends the headers has no colon and adds
        // nothing.
        const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
        // A new status line (after an interim answer) starts the headers afresh.
        if (line.startsWith("HTTP/")) {
            transfer->response.headers.clear();
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            // Requiring colon > 0 keeps a line that starts with ':' from adding a header with an
            // empty name.
            transfer->response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        return size * count;
    }

    // The storage conversation reads only statuses and headers; a body (an error text) is dropped.
    static size_t dropBody(char *, size_t size, size_t count, void *) { return size * count; }
};

StorageTransport::StorageTransport(QNetworkAccessManager &session, std::chrono::milliseconds idleTimeout)
    : m_session(session), m_idleTimeout(idleTimeout)
{
    // Global libcurl setup must come before the multi handle is created.
    initialiseLibcurl();
    m_multi = curl_multi_init();
    if (!m_multi) {
        throw std::bad_alloc();
    }
    // libcurl reports through these callbacks which sockets to watch and when it next wants a
    // timeout call.
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &StorageTransport::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &StorageTransport::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    // When libcurl's timeout expires, drive with CURL_SOCKET_TIMEOUT lets it run its timers and
    // time-outs.
    connect(&m_timer, &QTimer::timeout, this, [this] { drive(CURL_SOCKET_TIMEOUT, 0); });
}

StorageTransport::~StorageTransport()
{
    // Handles still registered are detached before the multi handle goes; the easy handles
    // themselves belong to their channels.
    for (Transfer *transfer : std::as_const(m_active)) {
        curl_multi_remove_handle(m_multi, transfer->handle);
    }
    curl_multi_cleanup(m_multi);
}

QCoro::Task<StorageResponse> StorageTransport::send(StorageChannel &channel, StorageRequest request)
{
    // A request cancelled beforehand throws before anything is set up.
    if (request.cancellation) {
        request.cancellation->throwIfCancelled();
    }
    if (!SecureTransport::allowsUrl(request.url)) {
        throw HttpTransportError(HttpTransportError::Kind::other, QNetworkReply::ProtocolUnknownError);
    }
    // The proxy is chosen before a Transfer exists, so refusing the request leaves no state to
    // undo.
    const Proxy proxy = proxyFor(request.url);
    if (!proxy.usable) {
        throw HttpTransportError(HttpTransportError::Kind::other, QNetworkReply::ProxyNotFoundError);
    }

    // The request moves into the Transfer, so its body descriptor, progress callback and
    // cancellation token stay alive in this frame for as long as libcurl uses them.
    Transfer transfer(channel.handle(), std::move(request));
    CURL *const curl = transfer.handle;
    const StorageRequest &outgoing = transfer.request;
    // Resetting clears the previous request's options and callbacks on this channel, while libcurl
    // keeps the handle's live connection and caches.
    curl_easy_reset(curl);
    // collectFinished reads this back to find the Transfer of a finished easy handle.
    curl_easy_setopt(curl, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(curl, CURLOPT_URL, outgoing.url.toEncoded().constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Stops libcurl from using signals in this thread, for example for DNS time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    // One request at a time per upload: HTTP/2's streams would gain nothing, and its
    // framing and flow-control windows only slow a large body.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // Always set, so that libcurl's own reading of http_proxy and no_proxy never applies.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.address.constData());
    // An empty no-proxy list means that no host bypasses the proxy chosen above.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    if (!proxy.user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.user.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
    // The proxy's CONNECT answer is not passed to readHeader, so response.headers holds only the
    // storage's headers.
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Lets transportError blame the proxy when a connection is refused.
    transfer.viaProxy = !proxy.address.isEmpty();

    for (const auto &[name, value] : outgoing.headers) {
        transfer.headers = curl_slist_append(transfer.headers, headerLine(name, value).constData());
    }
    // Otherwise libcurl holds a large body back for up to a second, waiting for a
    // "100 Continue" that the storage may never send.
    transfer.headers = curl_slist_append(transfer.headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.headers);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::readHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::dropBody);

    if (outgoing.body) {
        // UPLOAD sends the body read through readBody, with a Content-Length taken from
        // INFILESIZE_LARGE; CUSTOMREQUEST then replaces the method word that libcurl would use by
        // default.
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(outgoing.body->length));
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Transfer::readBody);
        curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &Transfer::seekBody);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, uploadBufferBytes);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, outgoing.method.constData());
    } else if (outgoing.method == "HEAD") {
        // NOBODY keeps libcurl from waiting for a body that a HEAD answer does not carry.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (outgoing.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, outgoing.method.constData());
    }

    // If adding fails, the Transfer dies with this frame before it ever entered m_active.
    if (curl_multi_add_handle(m_multi, curl) != CURLM_OK) {
        throw HttpTransportError(HttpTransportError::Kind::other, QNetworkReply::ProtocolFailure);
    }
    // Registered before the await; collectFinished or end removes it.
    m_active.append(&transfer);
    transfer.idle.setSingleShot(true);
    transfer.idle.setTimerType(Qt::PreciseTimer);
    // The timer belongs to the Transfer, so this connection ends with the Transfer when the frame
    // ends.
    connect(&transfer.idle, &QTimer::timeout, this, [this, pending = &transfer] { checkIdle(pending); });
    transfer.idle.start(m_idleTimeout);
    QMetaObject::Connection onCancel;
    // A cancel ends the transfer at once through end(…, false), which resumes this coroutine from
    // within the signal.
    if (outgoing.cancellation) {
        onCancel = connect(outgoing.cancellation.get(), &CancellationToken::cancelled, this,
                           [this, pending = &transfer] { end(pending, false); });
    }
    // When the Transfer is already done, await_ready is true and send does not suspend.
    Transfer::Completion completion{&transfer};
    co_await completion;
    // After this point the Transfer may soon be gone, so a later cancel must no longer reach end.
    disconnect(onCancel);

    // The token is read again because a cancel that arrives after the transfer has finished finds
    // it done, and end leaves it unmarked.
    if (transfer.cancelled || (outgoing.cancellation && outgoing.cancellation->isCancelled())) {
        throw CancellationError();
    }
    // Checked before libcurl's result, because the abort returned by readBody also appears there
    // as a libcurl failure.
    if (transfer.readFailed) {
        throw VelbrookError::storage(QStringLiteral("The staged file could not be read."));
    }
    if (transfer.timedOut) {
        throw HttpTransportError(HttpTransportError::Kind::timedOut, QNetworkReply::TimeoutError);
    }
    if (transfer.result != CURLE_OK) {
        long osErrno = 0;
        // The OS error lets transportError tell an unreachable network from a refused connection.
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
        throw transportError(transfer.result, osErrno, transfer.viaProxy);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // A status of 0, which libcurl reports when it read no status line, falls into this check as
    // well.
    if (status < 100 || status > 999) {
        throw HttpTransportError(HttpTransportError::Kind::other, QNetworkReply::ProtocolFailure);
    }
    StorageResponse response = std::move(transfer.response);
    response.status = static_cast<int>(status);
    // libcurl's upload count can be less than the body's length when the storage answered before
    // the whole body had gone out.
    if (outgoing.body) {
        curl_off_t sent = 0;
        curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &sent);
        response.bodyBytesSent = sent;
    }
    co_return response;
}

HttpTransportError StorageTransport::transportError(CURLcode code, long osErrno, bool viaProxy)
{
    // Every error except a time-out gets its kind from HttpTransportError::kindOf.
    const auto failure = [](QNetworkReply::NetworkError error) {
        return HttpTransportError(HttpTransportError::kindOf(error), error);
    };
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpTransportError(HttpTransportError::Kind::timedOut, QNetworkReply::TimeoutError);
    case CURLE_COULDNT_RESOLVE_HOST:
        return failure(QNetworkReply::HostNotFoundError);
    case CURLE_COULDNT_CONNECT:
        // Through a proxy, a failed connect is always the proxy's refusal, whatever the OS error.
        // Example: with no proxy, ENETUNREACH gives UnknownNetworkError and ECONNREFUSED gives
        // ConnectionRefusedError.
        if (viaProxy) {
            return failure(QNetworkReply::ProxyConnectionRefusedError);
        }
        if (osErrno == ENETUNREACH || osErrno == EHOSTUNREACH || osErrno == ENETDOWN) {
            return failure(QNetworkReply::UnknownNetworkError); // Qt 6's word for "not connected"
        }
        return failure(QNetworkReply::ConnectionRefusedError);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        // A connection that dropped mid-request, or an answer cut short, is read as the remote
        // host closing it.
        return failure(QNetworkReply::RemoteHostClosedError);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return failure(QNetworkReply::SslHandshakeFailedError);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return failure(QNetworkReply::ProxyNotFoundError);
    case CURLE_PROXY:
        return failure(QNetworkReply::ProxyConnectionClosedError);
    case CURLE_UNSUPPORTED_PROTOCOL:
        return failure(QNetworkReply::ProtocolUnknownError);
    // Any libcurl code that is not listed becomes a protocol failure.
    default:
        return failure(QNetworkReply::ProtocolFailure);
    }
}

int StorageTransport::onSocket(CURL *, curl_socket_t socket, int what, void *transport, void *)
{
    // Returning 0 tells libcurl the socket callback succeeded.
    static_cast<StorageTransport *>(transport)->watch(socket, what);
    return 0;
}

int StorageTransport::onTimer(CURLM *, long milliseconds, void *transport)
{
    QTimer &timer = static_cast<StorageTransport *>(transport)->m_timer;
    // -1 asks for the timer to be removed; 0 starts it with no delay, so libcurl runs on the next
    // turn of the event loop.
    if (milliseconds < 0) {
        timer.stop();
    } else {
        timer.start(std::chrono::milliseconds(milliseconds));
    }
    return 0;
}

void StorageTransport::watch(curl_socket_t socket, int what)
{
    // On remove, both notifiers are disabled and deleted later, since one of them may be emitting
    // right now.
    if (what == CURL_POLL_REMOVE) {
        // Called from inside libcurl, possibly below one of these notifiers' own signals.
        const SocketWatch removed = m_sockets.take(socket);
        for (QSocketNotifier *notifier : {removed.read, removed.write}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        return;
    }
    // operator[] inserts an empty entry the first time a socket is seen; the two notifiers are
    // created then and reused after that.
    SocketWatch &watched = m_sockets[socket];
    if (!watched.read) {
        watched.read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        watched.write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(watched.read, &QSocketNotifier::activated, this,
                [this, socket] { drive(socket, CURL_CSELECT_IN); });
        connect(watched.write, &QSocketNotifier::activated, this,
                [this, socket] { drive(socket, CURL_CSELECT_OUT); });
    }
    // Enabling follows libcurl's wish each time; CURL_POLL_NONE disables both notifiers.
    watched.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watched.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void StorageTransport::drive(curl_socket_t socket, int events)
{
    int running = 0;
    // The count of running transfers is not used; finished ones are found through the info
    // messages.
    curl_multi_socket_action(m_multi, socket, events, &running);
    noteProgress();
    collectFinished();
}

void StorageTransport::noteProgress()
{
    // The callbacks may end any transfer (a cancel), so each is looked up again first.
    const QList<Transfer *> active = m_active;
    for (Transfer *transfer : active) {
        if (!m_active.contains(transfer) || !transfer->request.body) {
            continue;
        }
        curl_off_t sent = 0;
        curl_easy_getinfo(transfer->handle, CURLINFO_SIZE_UPLOAD_T, &sent);
        // An unchanged count leaves lastMoved alone, so only outgoing body bytes reset the idle
        // clock.
        if (sent == transfer->sent) {
            continue;
        }
        transfer->sent = sent;
        transfer->lastMoved = std::chrono::steady_clock::now();
        if (transfer->request.onUploadProgress) {
            transfer->request.onUploadProgress(sent, transfer->request.body->length);
        }
    }
}

// Example: with a 60 s timeout and the last movement 45 s before the timer fires, the timer is
// restarted for 15 s; if nothing moves by then, the transfer ends as timed out.
void StorageTransport::checkIdle(Transfer *transfer)
{
    // The timer is not restarted for every byte that leaves: it looks when it fires.
    const auto idleFor = std::chrono::steady_clock::now() - transfer->lastMoved;
    if (idleFor >= m_idleTimeout) {
        end(transfer, true);
    } else {
        // Rounding up keeps the restarted timer from firing just short of the deadline.
        transfer->idle.start(std::chrono::ceil<std::chrono::milliseconds>(m_idleTimeout - idleFor));
    }
}

void StorageTransport::collectFinished()
{
    QList<Transfer *> finished;
    int queued = 0;
    // Every queued message is read first; only DONE messages carry a result.
    while (const CURLMsg *message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        char *pointer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &pointer);
        auto *transfer = reinterpret_cast<Transfer *>(pointer);
        transfer->result = message->data.result;
        finished.append(transfer);
    }
    // All finished transfers are detached and marked done before any is resumed, because a resumed
    // send may finish, free its Transfer or start new requests that change m_active.
    for (Transfer *transfer : std::as_const(finished)) {
        curl_multi_remove_handle(m_multi, transfer->handle);
        m_active.removeOne(transfer);
        transfer->idle.stop();
        transfer->done = true;
    }
    for (Transfer *transfer : std::as_const(finished)) {
        transfer->resume();
    }
}

void StorageTransport::end(Transfer *transfer, bool timedOut)
{
    // A second end, or an end after collectFinished, does nothing. libcurl gives no result here,
    // so result stays CURLE_OK and the flag alone decides the exception.
    if (transfer->done) {
        return;
    }
    curl_multi_remove_handle(m_multi, transfer->handle);
    m_active.removeOne(transfer);
    transfer->idle.stop();
    if (timedOut) {
        transfer->timedOut = true;
    } else {
        transfer->cancelled = true;
    }
    transfer->done = true;
    transfer->resume();
}

// Follows the session's order: its proxy factory, then an explicitly set proxy, then the system's
// proxies. The first entry libcurl can use wins, and NoProxy means a direct connection.
StorageTransport::Proxy StorageTransport::proxyFor(const QUrl &url) const
{
    // Chosen as the session chooses for its own requests.
    const QNetworkProxyQuery query(url);
    QList<QNetworkProxy> proxies;
    if (QNetworkProxyFactory *factory = m_session.proxyFactory()) {
        proxies = factory->queryProxy(query);
    } else if (m_session.proxy().type() != QNetworkProxy::DefaultProxy) {
        proxies = {m_session.proxy()};
    } else {
        proxies = QNetworkProxyFactory::proxyForQuery(query);
    }
    // An empty list gives a direct connection.
    if (proxies.isEmpty()) {
        return Proxy{};
    }
    for (const QNetworkProxy &proxy : std::as_const(proxies)) {
        QUrl address;
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
            return Proxy{};
        case QNetworkProxy::HttpCachingProxy:
            // Qt sends only plain http through a caching proxy.
            if (url.scheme() != u"http") {
                continue;
            }
            address.setScheme(QStringLiteral("http"));
            break;
        case QNetworkProxy::HttpProxy:
            address.setScheme(QStringLiteral("http"));
            break;
        case QNetworkProxy::Socks5Proxy:
            // socks5h lets the proxy resolve host names when it can look them up; plain socks5
            // resolves them locally.
            address.setScheme(proxy.capabilities().testFlag(QNetworkProxy::HostNameLookupCapability)
                                  ? QStringLiteral("socks5h")
                                  : QStringLiteral("socks5"));
            break;
        default:
            // Other types are skipped, and the next entry is tried.
            continue;
        }
        address.setHost(proxy.hostName());
        address.setPort(proxy.port());
        return Proxy{true, address.toEncoded(), proxy.user().toUtf8(), proxy.password().toUtf8()};
    }
    // No entry was usable, so send throws ProxyNotFoundError.
    return Proxy{false, {}, {}, {}};
}

} // namespace velbrook

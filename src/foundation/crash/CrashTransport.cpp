/*
 * Posts envelopes to the tracker from a dedicated QThread. send counts each request in
 * State::inFlight, then queues it to that thread through the context object. deliver builds the
 * POST, awaits the reply, maps the status to an Outcome, calls the caller's callback and only then
 * lowers the count. flush waits on that count, and the destructor frees the network objects only
 * when the count is zero. State is shared with every queued lambda and coroutine, so it lives as
 * long as the last of them.
 */
#include "foundation/crash/CrashTransport.h"

#include "foundation/base/HttpExchange.h"

#include <QNetworkAccessManager>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace velbrook {

struct CrashTransport::State {
    CrashEndpoint endpoint;
    QByteArray authentication;
    QByteArray userAgent;
    // Lives on the transport thread; calls queued to it run there.
    QObject *context = nullptr;
    // Created and used on the transport's thread only.
    QNetworkAccessManager *network = nullptr;

    std::mutex mutex;
    std::condition_variable idle;
    // Sends handed over and not yet finished; guarded by mutex.
    int inFlight = 0;

    // Notifies while holding the lock, so a waiting flush cannot miss the decrement.
    void finish()
    {
        const std::lock_guard lock(mutex);
        --inFlight;
        idle.notify_all();
    }
};

namespace {
constexpr auto sendTimeout = std::chrono::seconds(15);

// 2xx is delivered and 4xx other than 429 is refused; everything else is retryLater. For example,
// 413 is refused, while 429 and 503 are retryLater.
CrashTransport::Outcome outcomeOf(int status)
{
    if (status >= 200 && status < 300) {
        return CrashTransport::Outcome::delivered;
    }
    if (status >= 400 && status < 500 && status != 429) {
        return CrashTransport::Outcome::refused;
    }
    return CrashTransport::Outcome::retryLater;
}

QCoro::Task<> deliver(std::shared_ptr<CrashTransport::State> state, QByteArray envelope,
                      std::function<void(CrashTransport::Outcome)> finished)
{
    // Stays retryLater when anything below throws, so a failed send is never counted as delivered
    // or refused.
    CrashTransport::Outcome outcome = CrashTransport::Outcome::retryLater;
    try {
        // Made on first use, on the transport thread, as a child of the context.
        if (!state->network) {
            state->network = new QNetworkAccessManager(state->context);
        }
        QNetworkRequest request(state->endpoint.envelopeUrl);
        request.setRawHeader("Content-Type", "application/x-sentry-envelope");
        request.setRawHeader("X-Sentry-Auth", state->authentication);
        request.setRawHeader("User-Agent", state->userAgent);
        HttpExchange exchange(request);
        exchange.method = "POST";
        exchange.body = envelope;
        exchange.timeout = sendTimeout;
        const HttpResponse response = co_await exchange.send(*state->network);
        outcome = outcomeOf(response.status);
    } catch (...) {
        // Reporting never fails anyone: an unsent report is only kept or dropped.
    }
    // The callback runs before finish(), so flush returns only after it has run.
    if (finished) {
        finished(outcome);
    }
    state->finish();
}
} // namespace

CrashTransport::CrashTransport(CrashEndpoint endpoint, QString client) : m_state(std::make_shared<State>())
{
    // The header is built from endpoint before endpoint is moved into the state below.
    m_state->authentication = endpoint.authenticationHeader(client);
    m_state->userAgent = client.toUtf8();
    m_state->endpoint = std::move(endpoint);
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("crash-transport"));
    // Created without a parent and moved before the thread starts, so every call queued to it runs
    // on the new thread.
    m_state->context = new QObject;
    m_state->context->moveToThread(m_thread);
    m_thread->start();
}

CrashTransport::~CrashTransport()
{
    // Queued behind any sends already posted, so those start before the loop quits.
    QMetaObject::invokeMethod(
        m_state->context,
        [state = m_state] {
            const std::lock_guard lock(state->mutex);
            if (state->inFlight == 0) {
                delete state->network;
                state->network = nullptr;
                // Deleted once the thread has left its event loop, not inside this call.
                state->context->deleteLater();
                state->context = nullptr;
            }
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // Sends still suspended belong to the stopped thread: their objects are left to
    // the end of the process rather than freed under them. A thread that did not stop
    // in time must not be destroyed at all.
    if (m_thread->wait(std::chrono::seconds(2))) {
        delete m_thread;
    }
}

void CrashTransport::send(QByteArray envelope, std::function<void(Outcome)> finished)
{
    {
        const std::lock_guard lock(m_state->mutex);
        // Counted before queueing, so a flush that runs in between still waits for this send.
        ++m_state->inFlight;
    }
    const bool queued = QMetaObject::invokeMethod(
        m_state->context,
        [state = m_state, envelope = std::move(envelope), finished = std::move(finished)]() mutable {
            deliver(state, std::move(envelope), std::move(finished));
        },
        Qt::QueuedConnection);
    // The context did not take the call; undoing the count keeps flush from waiting for a send
    // that never starts.
    if (!queued) {
        m_state->finish();
    }
}

bool CrashTransport::flush(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_state->mutex);
    // False when sends are still pending at the time-out.
    return m_state->idle.wait_for(lock, timeout, [this] { return m_state->inFlight == 0; });
}

} // namespace velbrook

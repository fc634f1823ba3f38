/*
 * Runs the client side of a resumable upload. upload turns the storage address into a creation
 * endpoint, then either resumes a stored upload URL by asking its offset or creates a new upload.
 * It then sends the file as PATCH chunks until the server holds every byte. Creation and offset
 * queries go through withAttempts. A failed chunk is followed by offset queries that find where
 * the server stands. Chunk progress flows from the transport callback through a TUSRequestDelegate
 * into a TUSProgressStream, which relayProgress drains into the caller's callback. All requests of
 * one call share one StorageChannel.
 */
#include "upload/TUSUploader.h"

#include "foundation/base/HttpTransportError.h"
#include "foundation/base/SecureTransport.h"
#include "foundation/base/VelbrookConfiguration.h"
#include "foundation/base/VelbrookError.h"
#include "upload/StorageChannel.h"
#include "upload/StorageTransport.h"
#include "upload/TUSProgressStream.h"
#include "upload/TUSRequestDelegate.h"
#include "upload/TUSUploadError.h"

#include <QFile>

#include <cmath>
#include <limits>

namespace velbrook {

namespace {

// The two labels of the hosted backend platform's public domain.
const QString platformDomainName = QStringLiteral("supabase");
const QString platformDomainSuffix = QStringLiteral("co");

// Decimal 64-bit integer: an optional sign, then digits, nothing else.
std::optional<qint64> parseDecimal(const QByteArray &text)
{
    // Returns nullopt for an empty text, a lone sign, any non-digit (spaces included) or a value
    // outside qint64. A leading '+' is accepted.
    qsizetype index = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        index = 1;
    }
    if (index == text.size()) {
        return std::nullopt;
    }
    // Accumulate towards the negative side so that the smallest value fits too.
    qint64 value = 0;
    for (; index < text.size(); ++index) {
        const char c = text[index];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        // This check runs before value * 10 - digit, so the step cannot leave the qint64 range.
        // For "-9223372036854775808" the last step starts at -922337203685477580, which equals
        // (min + 8) / 10, passes, and lands exactly on min.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        // Without a minus sign, min cannot be negated. So "9223372036854775808" reaches min above
        // and is refused here, while the same digits with '-' are accepted.
        if (value == std::numeric_limits<qint64>::min()) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

quint64 nanoseconds(double seconds)
{
    // NaN, zero and negative delays become 0, which withAttempts treats as no wait. For example,
    // 1.5 gives 1500000000.
    if (std::isnan(seconds) || seconds <= 0) {
        return 0;
    }
    const double value = seconds * 1e9;
    // The double literal rounds to 2^64, so any value from there up saturates instead of
    // overflowing the cast.
    if (value >= 18446744073709551615.0) {
        return std::numeric_limits<quint64>::max();
    }
    return static_cast<quint64>(value);
}

// The network failures that are waited out, named as Qt 6 reports them (the storage
// transport reports libcurl's failures in these words too).
bool isRetryableNetworkError(QNetworkReply::NetworkError code)
{
    switch (code) {
    // Timed out (our own request timer throws Kind::timedOut).
    case QNetworkReply::TimeoutError:
    // Network connection lost.
    case QNetworkReply::RemoteHostClosedError:
    // Not connected to the internet: Qt 6 reports an unreachable network or host as
    // UnknownNetworkError; the other two are Qt 5's words for it, kept for their meaning.
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    // Cannot find host, DNS lookup failed.
    case QNetworkReply::HostNotFoundError:
    // Cannot connect to host.
    case QNetworkReply::ConnectionRefusedError:
        return true;
    // Every other code, such as a TLS or content error, is final.
    default:
        return false;
    }
}

// Converts each delay in order, zeros included, so the list keeps one entry per attempt.
QList<quint64> nanoseconds(const QList<double> &seconds)
{
    QList<quint64> result;
    for (const double delay : seconds) {
        result.append(nanoseconds(delay));
    }
    return result;
}

bool isExpiryStatus(int status)
{
    // The callers turn these statuses into expired. upload answers an expired offset query by
    // creating a new upload, and UploadProcessor answers an expired send by preparing again.
    return status == 401 || status == 403 || status == 404 || status == 410;
}

const QString unreadableFile = QStringLiteral("The staged file could not be read.");

} // namespace

QCoro::Task<> TUSUploader::relayProgress(std::shared_ptr<TUSProgressStream> stream, qint64 start,
                                         qint64 length, qint64 fileSize, ProgressCallback onProgress)
{
    for (;;) {
        // The loop ends only when next yields no value.
        const std::optional<qint64> sent = co_await stream->next();
        if (!sent) {
            co_return;
        }
        // The count is clamped so that one chunk's reports stay inside that chunk's share of the
        // file. For example, with start 6 MiB, length 6 MiB, a 20 MiB file and 3 MiB sent, the
        // fraction is 9/20 = 0.45.
        const qint64 counted = std::clamp<qint64>(*sent, 0, length);
        // Each callback is awaited before the next count is read, so progress calls never overlap.
        co_await onProgress(static_cast<double>(start + counted) / static_cast<double>(fileSize));
    }
}

QString directStorageHost(const QString &host)
{
    const QString lowered = host.toLower();
    const auto map = VelbrookConfiguration::storageHostMap();
    // A host in the configured map wins over the platform rule. The lookup uses the lowered name,
    // so a map key containing capitals never matches.
    if (const auto mapped = map.constFind(lowered); mapped != map.constEnd()) {
        return *mapped;
    }
    const QStringList labels = lowered.split(u'.', Qt::SkipEmptyParts);
    // Only exactly three labels qualify: "abc.supabase.co" becomes "abc.storage.supabase.co", and
    // a four-label host is left alone. Empty labels are skipped, so a trailing dot still counts as
    // three labels and is dropped.
    if (labels.size() == 3 && labels[1] == platformDomainName && labels[2] == platformDomainSuffix) {
        return QStringList{labels[0], QStringLiteral("storage"), labels[1], labels[2]}.join(u'.');
    }
    // Any other host comes back lower-cased, which lets callers compare hosts without regard to
    // case.
    return lowered;
}

// m_ownTransport is declared before m_transport, so it exists when the reference binds to it. The
// other constructor leaves it null and borrows the caller's transport.
TUSUploader::TUSUploader(QNetworkAccessManager &session, const QList<double> &retryDelays)
    : m_ownTransport(std::make_unique<StorageTransport>(session, requestTimeout)),
      m_transport(*m_ownTransport), m_retryDelaysNanoseconds(nanoseconds(retryDelays))
{}

TUSUploader::TUSUploader(StorageTransport &transport, const QList<double> &retryDelays)
    : m_transport(transport), m_retryDelaysNanoseconds(nanoseconds(retryDelays))
{}

TUSUploader::~TUSUploader() = default;

QCoro::Task<> TUSUploader::wait(std::chrono::nanoseconds delay,
                                std::shared_ptr<CancellationToken> cancellation)
{
    // The delay is rounded up to whole milliseconds, so 1 ns still sleeps 1 ms and no positive
    // delay shrinks to zero.
    QCoro::Task<> sleep =
        sleepFor(std::chrono::ceil<std::chrono::milliseconds>(delay), std::move(cancellation));
    co_await std::move(sleep);
}

// g++ 12 destroys temporaries of a co_await expression wrongly: every awaited task below
// is made in a statement of its own first.
template <typename T>
QCoro::Task<T> TUSUploader::withAttempts(std::function<QCoro::Task<T>()> send,
                                         std::shared_ptr<CancellationToken> cancellation)
{
    const qsizetype attempts = m_retryDelaysNanoseconds.size();
    // An empty delay list allows no attempt and is reported as invalidResponse.
    if (attempts == 0) {
        throw TUSUploadError::invalidResponse();
    }
    // Attempt k first waits delay k, so the first delay precedes even the first attempt. With
    // delays [0, 1, 4] there are three attempts: one at once, one after 1 s, and one after 4 s
    // more.
    for (qsizetype k = 0;; ++k) {
        const quint64 delay = m_retryDelaysNanoseconds[k];
        if (delay != 0) {
            QCoro::Task<> pause = wait(std::chrono::nanoseconds(delay), cancellation);
            co_await std::move(pause);
        }
        try {
            QCoro::Task<T> attempt = send();
            T result = co_await std::move(attempt);
            co_return result;
        } catch (const std::exception &error) {
            // A non-retryable error, or a failure on the last attempt, is rethrown unchanged.
            // Exceptions not derived from std::exception are never caught and pass straight
            // through.
            if (!isRetryable(error) || k == attempts - 1) {
                throw;
            }
        }
    }
}

QCoro::Task<TUSResumeState>
TUSUploader::upload(QUrl fileURL, qint64 fileSize, QUrl storageURL, QString signature, QString apiKey,
                    QString bucket, QString objectName, QString contentType, std::optional<QUrl> resumeURL,
                    ResumeStateCallback onResumeState, ProgressCallback onProgress,
                    std::shared_ptr<CancellationToken> cancellation)
{
    // An empty file is refused before any request. This also keeps every later division by
    // fileSize away from zero.
    if (fileSize < 1) {
        throw VelbrookError::validation(QStringLiteral("The selected file is empty."));
    }
    // Every request of this call carries these headers. The helpers take them by value and append
    // their own to the copy.
    const Headers headers{
        {"apikey", apiKey.toUtf8()}, {"x-signature", signature.toUtf8()}, {"Tus-Resumable", "1.0.0"}};
    const QUrl endpoint = signedUploadEndpoint(storageURL);

    StorageChannel channel;
    std::optional<QUrl> uploadURL;
    // A stored resume URL that fails validation throws invalidEndpoint instead of falling back to
    // creation. UploadProcessor then decides whether to forget it.
    if (resumeURL) {
        uploadURL = validatedUploadURL(*resumeURL, endpoint);
    }

    qint64 offset = 0;
    if (uploadURL) {
        try {
            // channel is captured by reference. It lives in this coroutine frame, which outlives
            // every awaited attempt.
            std::function<QCoro::Task<qint64>()> query = [this, &channel, url = *uploadURL, headers,
                                                          cancellation] {
                return fetchOffset(channel, url, headers, cancellation);
            };
            QCoro::Task<qint64> queried = withAttempts<qint64>(std::move(query), cancellation);
            offset = co_await std::move(queried);
        } catch (const TUSUploadError &error) {
            // Only expiry of the stored upload leads to a fresh creation. Every other failure of
            // the offset query ends the call.
            if (error.errorCase() != TUSUploadError::Case::expired) {
                throw;
            }
            uploadURL.reset();
        }
    }
    if (!uploadURL) {
        const QMap<QString, QString> metadata{{QStringLiteral("bucketName"), bucket},
                                              {QStringLiteral("objectName"), objectName},
                                              {QStringLiteral("contentType"), contentType},
                                              {QStringLiteral("cacheControl"), QStringLiteral("3600")}};
        std::function<QCoro::Task<QUrl>()> creation = [this, &channel, endpoint, headers, fileSize, metadata,
                                                       cancellation] {
            return createUpload(channel, endpoint, headers, fileSize, metadata, cancellation);
        };
        QCoro::Task<QUrl> created = withAttempts<QUrl>(std::move(creation), cancellation);
        uploadURL = co_await std::move(created);
        offset = 0;
    }
    // A resumed offset past the file size cannot continue this file, and it ends the call as
    // offsetMismatch.
    if (offset < 0 || offset > fileSize) {
        throw TUSUploadError::offsetMismatch();
    }
    {
        // The state is reported before any byte goes out, so a caller that stores it can resume
        // even if the first chunk fails.
        QCoro::Task<> reported = onResumeState(TUSResumeState{*uploadURL, offset});
        co_await std::move(reported);
        co_await onProgress(static_cast<double>(offset) / static_cast<double>(fileSize));
    }

    QFile file(fileURL.toLocalFile());
    // toLocalFile is empty for a URL that is not a local file, so such a URL is refused before
    // QFile tries to open it.
    if (fileURL.toLocalFile().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        throw VelbrookError::storage(QStringLiteral("The staged file could not be opened."));
    }

    const qsizetype attempts = m_retryDelaysNanoseconds.size();
    // Counts the retry delays used since the server last showed new bytes. It resets to 0 when a
    // chunk succeeds or a recovery query finds progress.
    qsizetype counter = 0;
    // A resumed upload whose offset already equals the size sends nothing and returns at once.
    while (offset < fileSize) {
        // Cancellation is checked once per chunk; within a chunk, the token travels with the
        // request.
        if (cancellation) {
            cancellation->throwIfCancelled();
        }
        const qint64 chunkOffset = offset;
        // Chunks are at most chunkSize. For example, a 15 MiB file goes out as 6, 6 and 3 MiB,
        // each chunk starting at the offset last confirmed.
        const qint64 length = std::min(fileSize - offset, chunkSize);
        // The chunk is read as it goes out: a file already too short fails here, before
        // anything is sent; one that shrinks meanwhile fails the chunk's request.
        if (file.size() < chunkOffset + length) {
            throw VelbrookError::storage(unreadableFile);
        }
        // The failure is held and handled outside the catch block because co_await is not allowed
        // inside an exception handler.
        std::exception_ptr failure;
        try {
            QCoro::Task<qint64> sent = uploadChunk(channel, *uploadURL, chunkOffset, file, length, headers,
                                                   fileSize, onProgress, cancellation);
            offset = co_await std::move(sent);
            counter = 0;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Ask the server where it stands before sending again; what it lacks of the
            // failed chunk goes out at the head of the next one.
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &error) {
                if (!isRetryable(error) || counter >= attempts - 1) {
                    throw;
                }
            }
            // Recovery query i waits delay i + 1 first. With delays [0, 1, 4] and counter 0, the
            // first query waits 1 s. If that query fails, the second waits 4 s, and a failure
            // there is final. A query that finds no new bytes sets counter to 1, so the next
            // failed chunk starts at the 4 s wait. If that chunk then fails with counter at 2, the
            // error is rethrown above.
            for (qsizetype i = counter;; ++i) {
                QCoro::Task<> pause =
                    wait(std::chrono::nanoseconds(m_retryDelaysNanoseconds[i + 1]), cancellation);
                co_await std::move(pause);
                std::optional<qint64> serverOffset;
                std::exception_ptr queryFailure;
                try {
                    QCoro::Task<qint64> queried = fetchOffset(channel, *uploadURL, headers, cancellation);
                    serverOffset = co_await std::move(queried);
                } catch (...) {
                    queryFailure = std::current_exception();
                }
                if (queryFailure) {
                    try {
                        std::rethrow_exception(queryFailure);
                    } catch (const std::exception &error) {
                        if (!isRetryable(error) || i == attempts - 2) {
                            throw;
                        }
                    }
                    continue;
                }
                // An offset outside the failed chunk's range cannot come from this chunk. It
                // counts like a failed query and ends as offsetMismatch on the last allowed query.
                if (*serverOffset < chunkOffset || *serverOffset > chunkOffset + length) {
                    if (i == attempts - 2) {
                        throw TUSUploadError::offsetMismatch();
                    }
                    continue;
                }
                offset = *serverOffset;
                // Partial progress restores the full budget. A recovery that found no new bytes
                // uses up one delay.
                counter = offset > chunkOffset ? 0 : i + 1;
                break;
            }
        }
        // This is reported after every chunk and every recovery, even one that found no new bytes,
        // so the caller's stored state tracks the server.
        QCoro::Task<> reported = onResumeState(TUSResumeState{*uploadURL, offset});
        co_await std::move(reported);
        co_await onProgress(static_cast<double>(offset) / static_cast<double>(fileSize));
    }
    // The loop only ends with offset equal to fileSize, because every new offset is bounded by the
    // chunk end.
    co_return TUSResumeState{*uploadURL, offset};
}

QCoro::Task<QUrl> TUSUploader::createUpload(StorageChannel &channel, QUrl endpoint, Headers headers,
                                            qint64 fileSize, QMap<QString, QString> metadata,
                                            std::shared_ptr<CancellationToken> cancellation)
{
    headers.emplaceBack("Upload-Length", QByteArray::number(fileSize));
    headers.emplaceBack("Upload-Metadata", encodeMetadata(metadata));
    // Creation carries no body, so Content-Length is 0 while Upload-Length announces the whole
    // file.
    headers.emplaceBack("Content-Length", "0");
    StorageRequest request{"POST", endpoint, headers, std::nullopt, nullptr, std::move(cancellation)};
    QCoro::Task<StorageResponse> sent = m_transport.send(channel, std::move(request));
    const StorageResponse response = co_await std::move(sent);
    // Only 201 counts as created. A relative Location such as "/storage/v1/upload/resumable/x" is
    // resolved against the endpoint and then held to the same checks as a stored resume URL.
    if (response.status == 201) {
        const auto location = response.header("Location");
        if (!location || location->isEmpty()) {
            throw TUSUploadError::invalidResponse();
        }
        // StrictMode makes QUrl reject a Location containing disallowed characters rather than
        // repair it.
        const QUrl reference(QString::fromUtf8(*location), QUrl::StrictMode);
        if (!reference.isValid()) {
            throw TUSUploadError::invalidResponse();
        }
        co_return validatedUploadURL(endpoint.resolved(reference), endpoint);
    }
    // Any other answer, 2xx included, becomes rejected, and isRetryable then judges it by its
    // status.
    if (isExpiryStatus(response.status)) {
        throw TUSUploadError::expired();
    }
    throw TUSUploadError::rejected(response.status);
}

QCoro::Task<qint64> TUSUploader::fetchOffset(StorageChannel &channel, QUrl uploadURL, Headers headers,
                                             std::shared_ptr<CancellationToken> cancellation)
{
    // The transport keeps no cache, so the answer always comes from the server.
    StorageRequest request{"HEAD", uploadURL, headers, std::nullopt, nullptr, std::move(cancellation)};
    QCoro::Task<StorageResponse> sent = m_transport.send(channel, std::move(request));
    const StorageResponse response = co_await std::move(sent);
    // Expiry is checked before the generic success range, so 404 or 410 means expired, not
    // rejected.
    if (isExpiryStatus(response.status)) {
        throw TUSUploadError::expired();
    }
    if (response.status < 200 || response.status > 299) {
        throw TUSUploadError::rejected(response.status);
    }
    const auto header = response.header("Upload-Offset");
    const std::optional<qint64> offset = header ? parseDecimal(*header) : std::nullopt;
    // A missing, malformed or negative Upload-Offset is invalidResponse. That case is retryable,
    // so withAttempts asks again.
    if (!offset || *offset < 0) {
        throw TUSUploadError::invalidResponse();
    }
    co_return *offset;
}

QCoro::Task<qint64> TUSUploader::uploadChunk(StorageChannel &channel, QUrl uploadURL, qint64 offset,
                                             const QFile &file, qint64 length, Headers headers,
                                             qint64 fileSize, ProgressCallback onProgress,
                                             std::shared_ptr<CancellationToken> cancellation)
{
    headers.emplaceBack("Content-Type", "application/offset+octet-stream");
    headers.emplaceBack("Upload-Offset", QByteArray::number(offset));
    headers.emplaceBack("Content-Length", QByteArray::number(length));

    auto stream = std::make_shared<TUSProgressStream>();
    auto delegate = std::make_shared<TUSRequestDelegate>(stream);
    // QCoro tasks start eagerly, so the relay already runs while the body goes out and is only
    // awaited afterwards.
    QCoro::Task<> relay = relayProgress(stream, offset, length, fileSize, onProgress);

    StorageResponse response;
    std::exception_ptr failure;
    {
        StorageRequest request{
            "PATCH",
            uploadURL,
            headers,
            StorageRequest::Body{file.handle(), offset, length},
            [delegate](qint64 sent, qint64 total) { delegate->reportProgress(sent, total); },
            std::move(cancellation)};
        // A send failure is held rather than thrown, so that finish and the relay's await still
        // run. Otherwise the relay would wait on a stream that is never closed.
        try {
            QCoro::Task<StorageResponse> sent = m_transport.send(channel, std::move(request));
            response = co_await std::move(sent);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    delegate->finish();
    co_await std::move(relay);
    if (failure) {
        std::rethrow_exception(failure);
    }

    // Expiry wins over every other status, including the checks that follow.
    if (isExpiryStatus(response.status)) {
        throw TUSUploadError::expired();
    }
    if (response.status == 204) {
        const auto header = response.header("Upload-Offset");
        const std::optional<qint64> newOffset = header ? parseDecimal(*header) : std::nullopt;
        // An answer that came before the whole body had left cannot hold what never left;
        // the server's offset is asked for instead.
        if (newOffset && *newOffset > offset + response.bodyBytesSent) {
            throw TUSUploadError::offsetMismatch();
        }
        // Only an offset exactly at the chunk end counts as success. A 204 without a parsable
        // offset, or with a smaller one within what was sent, falls through to rejected(204).
        if (newOffset && *newOffset == offset + length) {
            co_return *newOffset;
        }
    }
    // In the TUS protocol, 409 means the Upload-Offset sent did not match the server's.
    // offsetMismatch is retryable, so upload then asks where the server stands.
    if (response.status == 409) {
        throw TUSUploadError::offsetMismatch();
    }
    throw TUSUploadError::rejected(response.status);
}

QUrl TUSUploader::signedUploadEndpoint(const QUrl &storageURL)
{
    // Only http and https with a host are accepted.
    if (!storageURL.isValid() || (storageURL.scheme() != u"https" && storageURL.scheme() != u"http") ||
        storageURL.host().isEmpty()) {
        throw TUSUploadError::invalidEndpoint();
    }
    // The signed address's path, query, user info and fragment are all dropped, so the endpoint
    // depends only on scheme, mapped host and port.
    QUrl endpoint;
    endpoint.setScheme(storageURL.scheme());
    endpoint.setHost(directStorageHost(storageURL.host()));
    endpoint.setPort(storageURL.port());
    endpoint.setPath(creationPath);
    // The signature and the audio never travel in the clear beyond this machine.
    if (!endpoint.isValid() || !SecureTransport::allowsUrl(endpoint)) {
        throw TUSUploadError::invalidEndpoint();
    }
    return endpoint;
}

void TUSUploader::requireExactScheme(const QString &storageURLText)
{
    if (!storageURLText.startsWith(QLatin1String("https:")) &&
        !storageURLText.startsWith(QLatin1String("http:"))) {
        throw TUSUploadError::invalidEndpoint();
    }
}

QUrl TUSUploader::validatedUploadURL(const QUrl &candidate, const QUrl &endpoint)
{
    // A relative candidate is refused; createUpload resolves a relative Location before calling
    // here.
    if (!candidate.isValid() || !endpoint.isValid() || candidate.isRelative()) {
        throw TUSUploadError::invalidEndpoint();
    }
    // Dot segments are removed first so that the path check cannot be stepped around.
    const QUrl normalized = candidate.adjusted(QUrl::NormalizePathSegments);
    // The candidate must carry no user info and match the endpoint's scheme and port exactly. Its
    // path must stay under the upload prefix, so ".../resumable/../../x" fails once normalized.
    // Its host must map to the endpoint host: with endpoint host abc.storage.supabase.co, a
    // candidate on abc.supabase.co passes.
    if (!normalized.userName().isEmpty() || !normalized.password().isEmpty() ||
        normalized.scheme() != endpoint.scheme() || normalized.port() != endpoint.port() ||
        !normalized.path().startsWith(uploadPathPrefix) || normalized.host().isEmpty() ||
        endpoint.host().isEmpty() || directStorageHost(normalized.host()) != endpoint.host().toLower()) {
        throw TUSUploadError::invalidEndpoint();
    }
    QUrl result = normalized;
    // The host is replaced by the endpoint's lowered host and any fragment is dropped. The query
    // is kept.
    result.setHost(endpoint.host().toLower());
    result.setFragment(QString());
    if (!result.isValid()) {
        throw TUSUploadError::invalidEndpoint();
    }
    return result;
}

QByteArray TUSUploader::encodeMetadata(const QMap<QString, QString> &metadata)
{
    QByteArrayList entries;
    for (auto entry = metadata.constBegin(); entry != metadata.constEnd(); ++entry) {
        // Each pair becomes the key, a space, and the base64 of the UTF-8 value, with pairs joined
        // by commas in QMap key order. For example, {"a": "hi"} gives "a aGk=".
        entries.append(entry.key().toUtf8() + ' ' + entry.value().toUtf8().toBase64());
    }
    return entries.join(',');
}

bool TUSUploader::isRetryable(const std::exception &error)
{
    // Protocol errors decide for themselves. Transport errors retry on a timeout or one of the
    // listed network codes. Any other exception type is final.
    if (const auto *protocol = dynamic_cast<const TUSUploadError *>(&error)) {
        return protocol->isRetryable();
    }
    if (const auto *transport = dynamic_cast<const HttpTransportError *>(&error)) {
        return transport->kind() == HttpTransportError::Kind::timedOut ||
               isRetryableNetworkError(transport->networkError());
    }
    return false;
}

} // namespace velbrook

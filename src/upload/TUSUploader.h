#pragma once

#include "foundation/base/CancellationToken.h"
#include "upload/TUSResumeState.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class QNetworkAccessManager;

namespace velbrook {

class StorageChannel;
class StorageTransport;
class TUSProgressStream;

// The backend's direct storage host for a host name (lower-cased): the built-in map
// first, then "<project>.<platform domain>" -> "<project>.storage.<platform domain>".
QString directStorageHost(const QString &host);

// Sends one file to the backend's storage with resumable uploads (TUS 1.0.0, signed
// form) in chunks of at most 6 MiB, retrying transient failures after the given delays
// and resuming from the server's offset. One object serves the whole process; it keeps
// no state between calls and is used from the thread of its network session. Its
// requests go through a StorageTransport (libcurl); each upload call has a channel of
// its own on it.
class TUSUploader {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // Both callbacks are awaited by the upload call (the progress relay's calls included)
    // before it returns, so they may refer to anything that outlives the call.
    using ResumeStateCallback = std::function<QCoro::Task<>(TUSResumeState)>;
    using ProgressCallback = std::function<QCoro::Task<>(double)>;

    static constexpr qint64 chunkSize = 6 * 1024 * 1024;
    static constexpr std::chrono::seconds requestTimeout{60};
    static inline const QString creationPath = QStringLiteral("/storage/v1/upload/resumable/sign");
    static inline const QString uploadPathPrefix = QStringLiteral("/storage/v1/upload/resumable/");

    // Delays in seconds; a negative or not-a-number delay counts as 0. Their number is
    // the number of attempts a creation or offset query gets. The session's proxy
    // settings apply to the storage requests too.
    TUSUploader(QNetworkAccessManager &session, const QList<double> &retryDelays);
    // Sends on `transport`, which must outlive the uploader.
    TUSUploader(StorageTransport &transport, const QList<double> &retryDelays);
    virtual ~TUSUploader();

    const QList<quint64> &retryDelaysNanoseconds() const { return m_retryDelaysNanoseconds; }

    // Sends the file and returns the final state (all bytes held by the server). Reports
    // a resume state, then a progress fraction, after every change of the server's offset.
    // `resumeURL` is the upload URL of an earlier call for the same prepared upload.
    QCoro::Task<TUSResumeState> upload(QUrl fileURL, qint64 fileSize, QUrl storageURL, QString signature,
                                       QString apiKey, QString bucket, QString objectName,
                                       QString contentType, std::optional<QUrl> resumeURL,
                                       ResumeStateCallback onResumeState, ProgressCallback onProgress,
                                       std::shared_ptr<CancellationToken> cancellation = nullptr);

    QCoro::Task<QUrl> createUpload(StorageChannel &channel, QUrl endpoint, Headers headers, qint64 fileSize,
                                   QMap<QString, QString> metadata,
                                   std::shared_ptr<CancellationToken> cancellation = nullptr);
    QCoro::Task<qint64> fetchOffset(StorageChannel &channel, QUrl uploadURL, Headers headers,
                                    std::shared_ptr<CancellationToken> cancellation = nullptr);
    // Sends `length` bytes of the open `file` from `offset`, read as they go out.
    QCoro::Task<qint64> uploadChunk(StorageChannel &channel, QUrl uploadURL, qint64 offset, const QFile &file,
                                    qint64 length, Headers headers, qint64 fileSize,
                                    ProgressCallback onProgress,
                                    std::shared_ptr<CancellationToken> cancellation = nullptr);

    static QUrl signedUploadEndpoint(const QUrl &storageURL);
    // The scheme of a signed storage address as the service wrote it must be exactly
    // "https" or "http"; QUrl would read "HTTPS" as "https". Throws invalidEndpoint.
    static void requireExactScheme(const QString &storageURLText);
    static QUrl validatedUploadURL(const QUrl &candidate, const QUrl &endpoint);
    static QByteArray encodeMetadata(const QMap<QString, QString> &metadata);
    static bool isRetryable(const std::exception &error);

    // Hands each byte count of a chunk's progress stream on as a fraction of the file,
    // counting at most the chunk's length; ends when the stream is closed and drained.
    static QCoro::Task<> relayProgress(std::shared_ptr<TUSProgressStream> stream, qint64 start, qint64 length,
                                       qint64 fileSize, ProgressCallback onProgress);

protected:
    // Every retry wait goes through here.
    virtual QCoro::Task<> wait(std::chrono::nanoseconds delay,
                               std::shared_ptr<CancellationToken> cancellation);

private:
    // The attempt rules of a creation or an offset query.
    template <typename T>
    QCoro::Task<T> withAttempts(std::function<QCoro::Task<T>()> send,
                                std::shared_ptr<CancellationToken> cancellation);

    std::unique_ptr<StorageTransport> m_ownTransport;
    StorageTransport &m_transport;
    QList<quint64> m_retryDelaysNanoseconds;
};

} // namespace velbrook

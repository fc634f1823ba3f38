#include "client/VelbrookClient.h"

#include "client/DownloadRedirect.h"

#include "foundation/api/EligibleSessionsResponse.h"
#include "foundation/base/HttpExchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>

#include <QCoro/QCoroSignal>

namespace velbrook {

namespace {

// How long a prep download may go without receiving a byte.
constexpr std::chrono::milliseconds downloadIdleTimeout = std::chrono::seconds(60);
// Bytes Qt may hold for us before we write them out; bounds the memory of a download.
constexpr qint64 downloadReadBuffer = 256 * 1024;

QString linkExpiredMessage()
{
    return QStringLiteral("The download link expired. Try downloading again.");
}

QString notSavedMessage()
{
    return QStringLiteral("The file couldn’t be saved there. Choose another location and try again.");
}

QString notDownloadedMessage()
{
    return QStringLiteral("The file couldn’t be downloaded. Try again.");
}

QString filesPath(qint64 bookingID, const QString &tail = QString())
{
    return QStringLiteral("/api/mac/sessions/") + QString::number(bookingID) + QStringLiteral("/files") +
           tail;
}

struct PreviewRequest {
    QString fileId;

    QJsonObject toJson() const { return {{QStringLiteral("fileId"), fileId}}; }
};

enum class PrepAction { play, download };

struct PrepRequest {
    qint64 prepId = 0;
    PrepAction action = PrepAction::play;

    QJsonObject toJson() const
    {
        return {{QStringLiteral("prepId"), prepId},
                {QStringLiteral("action"),
                 action == PrepAction::play ? QStringLiteral("play") : QStringLiteral("download")}};
    }
};

struct DeleteResult {
    bool ok = false;

    static DeleteResult fromJson(const QJsonObject &object)
    {
        const JSONFields fields(object, QStringLiteral("Result"));
        return {fields.boolean(QStringLiteral("ok"))};
    }
};

// The prep id in "prep:<decimal>": an optional sign, digits only, within 64 bits.
std::optional<qint64> prepIDFrom(const QString &fileID)
{
    static const QString prefix = QStringLiteral("prep:");
    static const QRegularExpression decimal(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!fileID.startsWith(prefix)) {
        return std::nullopt;
    }
    const QString rest = fileID.mid(prefix.size());
    if (!decimal.match(rest).hasMatch()) {
        return std::nullopt;
    }
    bool inRange = false;
    const qint64 value = rest.toLongLong(&inRange);
    return inRange ? std::optional(value) : std::nullopt;
}

HttpTransportError transportError(QNetworkReply::NetworkError code, bool timedOut)
{
    return HttpTransportError(
        timedOut ? HttpTransportError::Kind::timedOut : HttpTransportError::kindOf(code), code);
}

// Content-Encoding names a transformation of the file's bytes.
bool isEncoded(const QNetworkReply &reply)
{
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed();
    return !encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0;
}

// One GET on the way to a prep file: the answer's status, and where a redirect points.
struct DownloadHop {
    int status = 0;
    QByteArray location;
};

// GETs `address` with none of the client's headers, cookies or credentials (and keeps
// none that the answer sets) and writes the body of a 200 answer into `file` as it
// arrives. Any other status stops the transfer at once and nothing of its body is
// written. A body that ends short of its announced length is a transport failure,
// however Qt reports the end.
QCoro::Task<DownloadHop> fetchHop(QNetworkAccessManager &network, QUrl address, QSaveFile &file,
                                  std::shared_ptr<CancellationToken> cancellation)
{
    QNetworkRequest outgoing(address);
    outgoing.setTransferTimeout(static_cast<int>(downloadIdleTimeout.count()));
    // The bytes on the wire are then the file's own, so their count can be checked
    // against Content-Length (Qt would otherwise ask for gzip and count what it inflated).
    outgoing.setRawHeader("Accept-Encoding", "identity");
    outgoing.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    outgoing.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    outgoing.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    QNetworkReply *reply = network.get(outgoing);
    reply->setReadBufferSize(downloadReadBuffer);
    // Ends the connections below with this hop: the reply lives on until the manager goes.
    const QObject hop;

    int status = 0;
    QByteArray location;
    bool stopped = false;
    bool writeFailed = false;
    bool encoded = false;
    qint64 written = 0;
    const auto drain = [&] {
        if (status == 0) {
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        }
        while (!writeFailed && !encoded && status == 200 && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(downloadReadBuffer);
            if (file.write(chunk) != chunk.size()) {
                writeFailed = true;
                stopped = true;
                reply->abort();
            }
            written += chunk.size();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &hop, [&] {
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        location = reply->rawHeader("Location");
        // An encoded body is not the file: saved as it came, it would not play.
        encoded = status == 200 && isEncoded(*reply);
        if (status != 200 || encoded) {
            stopped = true;
            // Not from inside Qt's own header handling, which goes on to report the status.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &hop, drain);
    if (cancellation) {
        QObject::connect(cancellation.get(), &CancellationToken::cancelled, &hop, [&] {
            stopped = true;
            reply->abort();
        });
    }
    if (!reply->isFinished()) {
        co_await qCoro(reply, &QNetworkReply::finished);
    }
    drain();

    if (cancellation && cancellation->isCancelled()) {
        throw CancellationError();
    }
    if (writeFailed) {
        throw VelbrookError::storage(notSavedMessage());
    }
    if (encoded) {
        throw VelbrookError::server(notDownloadedMessage());
    }
    const QVariant answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!answered.isValid()) {
        throw transportError(reply->error(),
                             !stopped && reply->error() == QNetworkReply::OperationCanceledError);
    }
    status = answered.toInt();
    // A 200 whose body broke off is a transport failure, not a file.
    if (status == 200 && reply->error() != QNetworkReply::NoError) {
        throw transportError(reply->error(),
                             !stopped && reply->error() == QNetworkReply::OperationCanceledError);
    }
    // Qt sometimes ends a cut-off body without an error.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (status == 200 && announced.isValid() && announced.toLongLong() != written) {
        throw transportError(QNetworkReply::RemoteHostClosedError, false);
    }
    co_return DownloadHop{status, location};
}

// Downloads `address` into `file` on a network manager of its own (no cookies, cache or
// headers of the client), following the redirects DownloadRedirect allows. Returns the
// status of the last answer: 200 when the file was written, else the status that ended
// the way (a redirect among them, when it may not be followed).
QCoro::Task<int> streamInto(QUrl address, QSaveFile &file, std::shared_ptr<CancellationToken> cancellation)
{
    QNetworkAccessManager network;
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    for (int redirects = 0;; ++redirects) {
        QCoro::Task<DownloadHop> fetching = fetchHop(network, address, file, cancellation);
        const DownloadHop hop = co_await std::move(fetching);
        if (!DownloadRedirect::isRedirect(hop.status) || redirects == DownloadRedirect::maxHops) {
            co_return hop.status;
        }
        const std::optional<QUrl> next = DownloadRedirect::target(address, hop.location);
        if (!next) {
            co_return hop.status;
        }
        if (cancellation) {
            cancellation->throwIfCancelled();
        }
        address = *next;
    }
}

} // namespace

QCoro::Task<QList<EligibleSession>> VelbrookClient::sessions(StoredAccount account, bool includePrep)
{
    co_await requireInteractiveUnlock(account.id);
    if (account.engineers.isEmpty()) {
        throw VelbrookError::authorization(
            QStringLiteral("Choose an Engineer account before loading sessions."));
    }
    QueryItems query;
    if (includePrep) {
        query.append({QStringLiteral("includePrep"), QStringLiteral("1")});
    }
    EligibleSessionsResponse response = co_await authorizedRequest<EligibleSessionsResponse>(
        account.id, QStringLiteral("/api/mac/sessions"), "GET", query);
    co_return std::move(response.sessions);
}

QCoro::Task<StudioRosterResponse> VelbrookClient::studioRoster(QString accountID, qint64 studioID)
{
    co_await requireInteractiveUnlock(accountID);
    const QueryItems query{{QStringLiteral("studioId"), QString::number(studioID)}};
    co_return co_await authorizedRequest<StudioRosterResponse>(
        accountID, QStringLiteral("/api/mac/studio-roster"), "GET", query);
}

QCoro::Task<SessionFilesResponse> VelbrookClient::sessionFiles(QString accountID, qint64 bookingID)
{
    co_await requireInteractiveUnlock(accountID);
    if (bookingID < 1) {
        throw VelbrookError::validation(QStringLiteral("Choose a valid session to view its files."));
    }
    const QueryItems query{{QStringLiteral("includePrep"), QStringLiteral("1")}};
    co_return co_await authorizedRequest<SessionFilesResponse>(accountID, filesPath(bookingID), "GET", query);
}

QCoro::Task<> VelbrookClient::deleteSessionFile(QString accountID, qint64 bookingID, QString fileID)
{
    static const QRegularExpression deliveredFileID(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
    co_await requireInteractiveUnlock(accountID);
    if (bookingID <= 0 || !deliveredFileID.match(fileID).hasMatch()) {
        throw VelbrookError::validation(QStringLiteral("Choose a valid session file to delete."));
    }
    const QueryItems query{{QStringLiteral("booking_id"), QString::number(bookingID)},
                           {QStringLiteral("file_id"), fileID}};
    const DeleteResult result = co_await authorizedRequest<DeleteResult>(
        accountID, QStringLiteral("/api/engineer/session-files"), "DELETE", query);
    if (!result.ok) {
        throw VelbrookError::server(QStringLiteral("The file could not be deleted. Please try again."));
    }
}

QCoro::Task<SessionAudioPreviewLink> VelbrookClient::previewLink(QString accountID, qint64 bookingID,
                                                                 QString fileID)
{
    const std::optional<qint64> prepID = prepIDFrom(fileID);
    co_await requireInteractiveUnlock(accountID);
    const QueryItems noQuery;
    if (prepID) {
        const PrepRequest body{*prepID, PrepAction::play};
        co_return co_await authorizedJSONRequest<SessionAudioPreviewLink>(
            accountID, filesPath(bookingID, QStringLiteral("/prep")), "POST", noQuery, body);
    }
    const PreviewRequest body{fileID};
    co_return co_await authorizedJSONRequest<SessionAudioPreviewLink>(
        accountID, filesPath(bookingID, QStringLiteral("/preview")), "POST", noQuery, body);
}

QCoro::Task<> VelbrookClient::downloadPrepFile(SessionPrepItem item, QString accountID, qint64 bookingID,
                                               QUrl destination,
                                               std::shared_ptr<CancellationToken> cancellation)
{
    co_await requireInteractiveUnlock(accountID);
    const PrepRequest body{item.id, PrepAction::download};
    const QueryItems noQuery;
    const SessionAudioPreviewLink link = co_await authorizedJSONRequest<SessionAudioPreviewLink>(
        accountID, filesPath(bookingID, QStringLiteral("/prep")), "POST", noQuery, body);
    if (!link.isUsable(bookingID, item.previewFileID(), *m_clock)) {
        throw VelbrookError::server(linkExpiredMessage());
    }
    if (cancellation) {
        cancellation->throwIfCancelled();
    }
    if (!destination.isLocalFile()) {
        throw VelbrookError::storage(notSavedMessage());
    }

    // The temporary file lies beside the destination, so the final rename is atomic; it
    // is removed on every way out that does not commit it.
    // A new file gets what the user's umask gives any download, a replaced one keeps its own.
    QSaveFile file(destination.toLocalFile());
    if (!file.open(QIODevice::WriteOnly)) {
        throw VelbrookError::storage(notSavedMessage());
    }
    const int status = co_await streamInto(link.url(), file, cancellation);
    if (status != 200) {
        throw VelbrookError::server(notDownloadedMessage());
    }
    co_await requireInteractiveUnlock(accountID);
    if (cancellation) {
        cancellation->throwIfCancelled();
    }
    if (!file.commit()) {
        throw VelbrookError::storage(notSavedMessage());
    }
}

} // namespace velbrook

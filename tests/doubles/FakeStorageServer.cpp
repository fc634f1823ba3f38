/*
 * Fakes the resumable-upload part of the storage backend, TUS 1.0.0 in its signed form. A test
 * first issues a signature with signUpload(). The uploader then POSTs to creationPath with that
 * signature, and create() records an Upload under a new id. HEAD and PATCH requests to that
 * upload's URL report or extend its offset. When the last byte arrives, the bytes are copied into
 * m_objects under "bucket/object", where hasObject() and storedObject() read them. Each request
 * passes through respond(), which checks the path and the headers (refuseHeaders()), then the
 * upload's existence, signature and expiry, in that order, before dispatching on the method.
 */
#include "doubles/FakeStorageServer.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

namespace velbrook::doubles {

namespace {

// Accepts only 1 to 18 ASCII digits, with no sign, spaces or "+". That keeps every accepted value
// inside qint64, whose maximum has 19 digits. Empty or absent input is refused, so a missing
// header turns into 400.
std::optional<qint64> strictDecimal(const QByteArray &text)
{
    static const QRegularExpression digits(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,18}")));
    if (!digits.match(QString::fromLatin1(text)).hasMatch()) {
        return std::nullopt;
    }
    return text.toLongLong();
}

// "key base64,key base64"; nullopt when any entry is malformed.
std::optional<QMap<QString, QString>> decodeMetadata(const QByteArray &header)
{
    QMap<QString, QString> result;
    // Splitting an empty header yields one empty entry, which fails the two-part check, so
    // creation without "Upload-Metadata" is refused. A key given twice keeps its last value, and a
    // key with no value is refused.
    for (const QByteArray &entry : header.split(',')) {
        const QList<QByteArray> parts = entry.split(' ');
        if (parts.size() != 2 || parts[0].isEmpty()) {
            return std::nullopt;
        }
        const auto decoded =
            QByteArray::fromBase64Encoding(parts[1], QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            return std::nullopt;
        }
        result.insert(QString::fromUtf8(parts[0]), QString::fromUtf8(*decoded));
    }
    return result;
}

// The shared key for m_objects, built the same way by patch() when storing and by hasObject() and
// storedObject() when reading, e.g. "session-files" and "b1/mix.wav" give
// "session-files/b1/mix.wav".
QString objectKey(const QString &bucket, const QString &objectName)
{
    return bucket + QLatin1Char('/') + objectName;
}

} // namespace

FakeStorageServer::FakeStorageServer(QObject *parent) : DoubleHttpServer(parent)
{}

QString FakeStorageServer::signUpload(const QString &bucket, const QString &objectName)
{
    // "sig-" followed by 16 zero-padded hex digits of a 64-bit random value. Each token is bound
    // to exactly one bucket and object pair.
    const QString token =
        QStringLiteral("sig-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    m_signatures.insert(token, {bucket, objectName});
    return token;
}

QUrl FakeStorageServer::signedStorageUrl(const QString &bucket, const QString &objectName,
                                         const QString &token) const
{
    QUrl result = baseUrl();
    result.setPath(QStringLiteral("/storage/v1/object/upload/sign/%1/%2").arg(bucket, objectName));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), token);
    result.setQuery(query);
    return result;
}

void FakeStorageServer::expireUpload(const QUrl &uploadUrl)
{
    // Takes everything after uploadPathPrefix as the id. An unknown id is ignored.
    const QString id = uploadUrl.path().mid(uploadPathPrefix.size());
    if (m_uploads.contains(id)) {
        m_uploads[id].expired = true;
    }
}

void FakeStorageServer::expireAllUploads()
{
    for (Upload &upload : m_uploads) {
        upload.expired = true;
    }
}

std::optional<FakeStorageServer::Upload> FakeStorageServer::upload(const QUrl &uploadUrl) const
{
    if (!uploadUrl.path().startsWith(uploadPathPrefix)) {
        return std::nullopt;
    }
    const auto it = m_uploads.find(uploadUrl.path().mid(uploadPathPrefix.size()));
    if (it == m_uploads.end()) {
        return std::nullopt;
    }
    return *it;
}

bool FakeStorageServer::hasObject(const QString &bucket, const QString &objectName) const
{
    return m_objects.contains(objectKey(bucket, objectName));
}

QByteArray FakeStorageServer::storedObject(const QString &bucket, const QString &objectName) const
{
    return m_objects.value(objectKey(bucket, objectName));
}

bool FakeStorageServer::isExpired(const Upload &upload) const
{
    // The upload is expired if expireUpload() or expireAllUploads() has flagged it, or once the
    // clock reaches expiresAt. The boundary instant already counts as expired.
    return upload.expired || m_clock->now() >= upload.expiresAt;
}

DoubleResponse FakeStorageServer::tus(int status, QList<QPair<QByteArray, QByteArray>> headers) const
{
    // Every answer from here carries "Tus-Resumable". The 412 for a wrong version carries
    // "Tus-Version" instead.
    headers.prepend({"Tus-Resumable", "1.0.0"});
    return DoubleResponse{status, headers, {}};
}

std::optional<DoubleResponse> FakeStorageServer::refuseHeaders(const RecordedRequest &request) const
{
    if (request.header("Tus-Resumable") != QByteArray("1.0.0")) {
        return DoubleResponse{412, {{"Tus-Version", "1.0.0"}}, {}};
    }
    if (request.hasHeader("Authorization")) {
        return tus(400);
    }
    if (request.header("apikey") != m_apiKey) {
        return tus(401);
    }
    // Any issued token passes this check. respond() additionally ties HEAD and PATCH to the token
    // that created the upload, and create() ties the token to its bucket and object.
    if (!m_signatures.contains(QString::fromUtf8(request.header("x-signature").value_or(QByteArray())))) {
        return tus(403);
    }
    return std::nullopt;
}

DoubleResponse FakeStorageServer::respond(const RecordedRequest &request)
{
    // Paths outside the prefix get a bare 404 before any header checks. creationPath lies under
    // the prefix and is matched next. Upload ids begin with "u", so no upload id can equal "sign".
    if (!request.path.startsWith(uploadPathPrefix)) {
        return DoubleResponse::empty(404);
    }
    if (auto refusal = refuseHeaders(request)) {
        return *refusal;
    }
    if (request.path == creationPath) {
        return request.method == "POST" ? create(request) : tus(405);
    }
    const auto it = m_uploads.find(request.path.mid(uploadPathPrefix.size()));
    if (it == m_uploads.end()) {
        return tus(404);
    }
    if (request.header("x-signature") != it->signature.toUtf8()) {
        return tus(403);
    }
    if (isExpired(*it)) {
        return tus(410);
    }
    if (request.method == "HEAD") {
        return offset(*it);
    }
    if (request.method == "PATCH") {
        return patch(request, *it);
    }
    return tus(405);
}

DoubleResponse FakeStorageServer::create(const RecordedRequest &request)
{
    // refuseHeaders() has already confirmed that this signature is an issued key, so the lookup
    // finds its grant.
    const Signed grant = m_signatures.value(QString::fromUtf8(*request.header("x-signature")));
    const auto length = strictDecimal(request.header("Upload-Length").value_or(QByteArray()));
    const auto metadata = decodeMetadata(request.header("Upload-Metadata").value_or(QByteArray()));
    // A creation request must not carry a body; the bytes come only through PATCH.
    if (!length || !metadata || !request.body.isEmpty()) {
        return tus(400);
    }
    if (metadata->value(QStringLiteral("bucketName")) != grant.bucket ||
        metadata->value(QStringLiteral("objectName")) != grant.objectName) {
        return tus(403);
    }
    Upload upload;
    // Joins a counter that starts at 1 with 8 random hex digits, e.g. "u1-0a3f9c21". That makes
    // ids unique within one server and hard to guess across runs.
    upload.id = QStringLiteral("u%1-%2")
                    .arg(m_nextUpload++)
                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    upload.url = url(uploadPathPrefix + upload.id);
    upload.signature = QString::fromUtf8(*request.header("x-signature"));
    upload.length = *length;
    upload.metadata = *metadata;
    upload.expiresAt = m_clock->now().addSecs(m_lifetimeSeconds);
    m_uploads.insert(upload.id, upload);
    // With setRelativeLocation() the client receives only the id and must resolve it against the
    // creation URL itself.
    const QByteArray location = m_relativeLocation ? upload.id.toUtf8() : upload.url.toEncoded();
    return tus(201, {{"Location", location}});
}

DoubleResponse FakeStorageServer::offset(Upload &upload) const
{
    return tus(200, {{"Upload-Offset", QByteArray::number(upload.offset)},
                     {"Upload-Length", QByteArray::number(upload.length)},
                     {"Cache-Control", "no-store"}});
}

DoubleResponse FakeStorageServer::patch(const RecordedRequest &request, Upload &upload)
{
    if (request.header("Content-Type") != QByteArray("application/offset+octet-stream")) {
        return tus(415);
    }
    const auto claimed = strictDecimal(request.header("Upload-Offset").value_or(QByteArray()));
    if (!claimed) {
        return tus(400);
    }
    // The client must resume exactly where the server stands. For example, a held offset of 4 with
    // "Upload-Offset: 6" yields 409.
    if (*claimed != upload.offset) {
        return tus(409);
    }
    // The bounds check uses the full body before any truncation. With a length of 10 and an offset
    // of 4, a 6-byte body completes the upload, while a 7-byte body yields 400.
    if (upload.offset + request.body.size() > upload.length) {
        return tus(400);
    }
    QByteArray accepted = request.body;
    // The limit applies to one PATCH only and is then cleared. With limitNextChunk(2) and a 6-byte
    // body at offset 4, only 2 bytes are kept, and the answer is 204 with "Upload-Offset: 6".
    if (m_nextChunkLimit) {
        accepted.truncate(*m_nextChunkLimit);
        m_nextChunkLimit.reset();
    }
    upload.bytes += accepted;
    upload.offset += accepted.size();
    // The object becomes visible only at completion. Until then, upload(url)->bytes shows the
    // partial data.
    if (upload.offset == upload.length) {
        m_objects.insert(objectKey(upload.metadata.value(QStringLiteral("bucketName")),
                                   upload.metadata.value(QStringLiteral("objectName"))),
                         upload.bytes);
    }
    return tus(204, {{"Upload-Offset", QByteArray::number(upload.offset)}});
}

} // namespace velbrook::doubles

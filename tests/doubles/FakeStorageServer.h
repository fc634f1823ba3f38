#pragma once

#include "doubles/DoubleHttpServer.h"
#include "foundation/base/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QMap>

namespace velbrook::doubles {

// Stand-in for the backend's storage: resumable uploads (TUS 1.0.0, signed form).
//
//   FakeStorageServer storage;
//   storage.start();                                         // http://127.0.0.1:<port>
//   const QString token = storage.signUpload("session-files", "b1/mix.wav");
//   const QUrl signedUrl = storage.signedStorageUrl("session-files", "b1/mix.wav", token);
//   // ... the uploader POSTs to creationPath, HEADs and PATCHes the Location ...
//   storage.storedObject("session-files", "b1/mix.wav");   // the bytes, once complete
//   storage.upload(uploadUrl)->bytes;                       // what an unfinished upload holds
//   storage.script("PATCH", FakeStorageServer::uploadPathPrefix + "*", ScriptedAnswer::reply(500));
//   storage.requests("PATCH");                              // the log
//
// Every request must carry "Tus-Resumable: 1.0.0" (else 412), "apikey" equal to apiKey()
// (else 401), an "x-signature" the double issued (else 403; HEAD and PATCH must carry the
// one that created the upload) and no "Authorization" (else 400). Creation needs a strict
// decimal "Upload-Length" and "Upload-Metadata" naming the signed bucket and object;
// answers 201 with "Location". HEAD answers 200 with "Upload-Offset"/"Upload-Length";
// PATCH needs "Content-Type: application/offset+octet-stream" (else 415) and an
// "Upload-Offset" equal to the held offset (else 409), answers 204 with the new offset.
// Unknown uploads get 404, expired ones 410.
class FakeStorageServer : public DoubleHttpServer {
    Q_OBJECT

public:
    static inline const QString creationPath = QStringLiteral("/storage/v1/upload/resumable/sign");
    static inline const QString uploadPathPrefix = QStringLiteral("/storage/v1/upload/resumable/");

    struct Upload {
        QString id;
        QUrl url;
        QString signature;
        qint64 length = 0;
        qint64 offset = 0;
        QByteArray bytes;
        QMap<QString, QString> metadata; // decoded "Upload-Metadata"
        QDateTime expiresAt;
        bool expired = false;
    };

    explicit FakeStorageServer(QObject *parent = nullptr);

    void setApiKey(const QByteArray &key) { m_apiKey = key; }
    QByteArray apiKey() const { return m_apiKey; }
    // Time source for upload expiry; the clock must outlive the server.
    void setClock(const Clock &clock) { m_clock = &clock; }
    // How long a new upload lives (default 24 hours).
    void setUploadLifetimeSeconds(qint64 seconds) { m_lifetimeSeconds = seconds; }
    // Answer creations with a "Location" relative to the server instead of an absolute URL.
    void setRelativeLocation(bool relative) { m_relativeLocation = relative; }

    // Issues a signature token for uploading one object.
    QString signUpload(const QString &bucket, const QString &objectName);
    // The signed storage URL the service hands out for that object.
    QUrl signedStorageUrl(const QString &bucket, const QString &objectName, const QString &token) const;
    // Later creations with any issued signature are refused with 403.
    void revokeSignatures() { m_signatures.clear(); }

    void expireUpload(const QUrl &uploadUrl);
    void expireAllUploads();
    // The next PATCH keeps only this many bytes of its body (answer as usual for what it kept).
    void limitNextChunk(qint64 bytes) { m_nextChunkLimit = bytes; }

    QList<Upload> uploads() const { return m_uploads.values(); }
    std::optional<Upload> upload(const QUrl &uploadUrl) const;
    bool hasObject(const QString &bucket, const QString &objectName) const;
    QByteArray storedObject(const QString &bucket, const QString &objectName) const;

protected:
    DoubleResponse respond(const RecordedRequest &request) override;

private:
    struct Signed {
        QString bucket;
        QString objectName;
    };
    std::optional<DoubleResponse> refuseHeaders(const RecordedRequest &request) const;
    DoubleResponse create(const RecordedRequest &request);
    DoubleResponse offset(Upload &upload) const;
    DoubleResponse patch(const RecordedRequest &request, Upload &upload);
    bool isExpired(const Upload &upload) const;
    DoubleResponse tus(int status, QList<QPair<QByteArray, QByteArray>> headers = {}) const;

    QByteArray m_apiKey = "velbrook-dev-anon-key";
    const Clock *m_clock = &Clock::system();
    qint64 m_lifetimeSeconds = 24 * 3600;
    bool m_relativeLocation = false;
    std::optional<qint64> m_nextChunkLimit;
    QHash<QString, Signed> m_signatures;
    QMap<QString, Upload> m_uploads;
    QHash<QString, QByteArray> m_objects;
    int m_nextUpload = 1;
};

} // namespace velbrook::doubles

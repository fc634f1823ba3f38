/*
 * Drives the fake storage server's resumable upload protocol over HTTP. A POST creates an upload
 * from signed headers and metadata, PATCH requests append chunks at a stated offset, and HEAD
 * reports progress. The object is stored only once every byte has arrived. The helpers build the
 * headers each request needs from a signature issued by `signUpload` for one bucket and object.
 * Other slots cover refusals, expiry, relative locations, partial chunks, scripted faults and the
 * request log.
 */
#include "doubles/FakeStorageServer.h"
#include "doubles/PlainHttp.h"
#include "support/ManualClock.h"

#include <QTest>

using namespace velbrook;
using namespace velbrook::doubles;
using namespace std::chrono_literals;

using Headers = QList<QPair<QByteArray, QByteArray>>;

namespace {
const QString bucket = QStringLiteral("session-files");
// The object name holds a slash and a space, so metadata encoding and storage lookups are tested
// with both.
const QString object = QStringLiteral("booking-1/final mix.wav");

// Metadata is comma-separated "key base64value" pairs. Besides bucket and object it carries cache
// control and content type, which the server decodes and keeps.
QByteArray metadataFor(const QString &bucketName, const QString &objectName)
{
    return "bucketName " + bucketName.toUtf8().toBase64() + ",cacheControl " + QByteArray("3600").toBase64() +
           ",contentType " + QByteArray("audio/wav").toBase64() + ",objectName " +
           objectName.toUtf8().toBase64();
}
} // namespace

class TestStorageDouble : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_network;

    // The three headers every upload request carries: the storage apikey, the upload signature and
    // the protocol version.
    Headers common(const FakeStorageServer &storage, const QString &signature) const
    {
        return {
            {"apikey", storage.apiKey()}, {"x-signature", signature.toUtf8()}, {"Tus-Resumable", "1.0.0"}};
    }
    // Creation states the full length up front. Without a metadata argument it targets the signed
    // bucket and object.
    PlainReply create(FakeStorageServer &storage, const QString &signature, qint64 length,
                      const QByteArray &metadata = metadataFor(bucket, object))
    {
        Headers headers = common(storage, signature);
        headers += {{"Upload-Length", QByteArray::number(length)}, {"Upload-Metadata", metadata}};
        return plainRequest(m_network, "POST", storage.url(FakeStorageServer::creationPath), headers);
    }
    // A PATCH states where its chunk starts. The server checks that against its own offset.
    PlainReply patch(FakeStorageServer &storage, const QUrl &upload, const QString &signature, qint64 offset,
                     const QByteArray &chunk)
    {
        Headers headers = common(storage, signature);
        headers += {{"Content-Type", "application/offset+octet-stream"},
                    {"Upload-Offset", QByteArray::number(offset)}};
        return plainRequest(m_network, "PATCH", upload, headers, chunk);
    }
    PlainReply head(FakeStorageServer &storage, const QUrl &upload, const QString &signature)
    {
        return plainRequest(m_network, "HEAD", upload, common(storage, signature));
    }

private slots:
    void uploadsInChunksAndStoresTheBytes()
    {
        FakeStorageServer storage;
        QVERIFY(storage.start());
        const QString signature = storage.signUpload(bucket, object);
        // Bytes follow i*7 mod 251, for example i=36 gives 1, so a chunk stored at the wrong
        // offset changes the result.
        QByteArray file(10000, Qt::Uninitialized);
        for (int i = 0; i < file.size(); ++i) {
            file[i] = char(i * 7 % 251);
        }

        const PlainReply created = create(storage, signature, file.size());
        QCOMPARE(created.status, 201);
        QCOMPARE(created.header("Tus-Resumable"), QByteArray("1.0.0"));
        // `value_or("")` turns a missing Location into an empty URL, so the checks below fail
        // instead of dereferencing nothing.
        const QUrl upload(QString::fromUtf8(created.header("Location").value_or("")));
        QCOMPARE(upload.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(upload.path().startsWith(FakeStorageServer::uploadPathPrefix));

        // 4096-byte chunks at offsets 0, 4096 and 8192. The last chunk holds the remaining 1808
        // bytes.
        for (qint64 offset = 0; offset < file.size(); offset += 4096) {
            const PlainReply sent = patch(storage, upload, signature, offset, file.mid(offset, 4096));
            QCOMPARE(sent.status, 204);
            // After each chunk the reported offset is min(offset+4096, 10000): 4096, 8192, then
            // 10000.
            QCOMPARE(sent.header("Upload-Offset"),
                     QByteArray::number(qMin<qint64>(offset + 4096, file.size())));
            if (offset == 0) {
                // After one chunk the object does not exist yet. HEAD still reports progress, the
                // declared length and no-store caching.
                QVERIFY(!storage.hasObject(bucket, object));
                const PlainReply held = head(storage, upload, signature);
                QCOMPARE(held.status, 200);
                QCOMPARE(held.header("Upload-Offset"), QByteArray("4096"));
                QCOMPARE(held.header("Upload-Length"), QByteArray("10000"));
                QCOMPARE(held.header("Cache-Control"), QByteArray("no-store"));
            }
        }
        QCOMPARE(storage.storedObject(bucket, object), file);
        // The metadata's contentType was decoded from base64 and kept on the upload.
        QCOMPARE(storage.upload(upload)->metadata.value("contentType"), QStringLiteral("audio/wav"));

        const auto patches = storage.requests("PATCH");
        QCOMPARE(patches.size(), 3);
        // 10000 - 8192 = 1808 bytes in the last of the three PATCHes.
        QCOMPARE(patches.last().bodySize, 10000 - 8192);
        QCOMPARE(patches.first().header("Upload-Offset"), QByteArray("0"));
    }

    void takesAFullSizeChunk()
    {
        FakeStorageServer storage;
        QVERIFY(storage.start());
        const QString signature = storage.signUpload(bucket, object);
        // 6 MiB in one PATCH. Marking the chunk's last byte with 'z' catches a chunk that loses or
        // shifts its final byte.
        const qint64 chunk = 6 * 1024 * 1024;
        QByteArray file(chunk + 1, 'a');
        file[chunk - 1] = 'z';
        const QUrl upload(QString::fromUtf8(*create(storage, signature, file.size()).header("Location")));
        QCOMPARE(patch(storage, upload, signature, 0, file.left(chunk)).status, 204);
        QCOMPARE(patch(storage, upload, signature, chunk, file.mid(chunk)).status, 204);
        QCOMPARE(storage.storedObject(bucket, object), file);
    }

    // Each row drops one header by name, adds extra headers, or swaps the metadata. An empty
    // `drop` matches no header, so nothing is removed.
    void refusesCreationWithWrongHeaders_data()
    {
        QTest::addColumn<QString>("drop");
        QTest::addColumn<Headers>("extra");
        QTest::addColumn<QByteArray>("metadata");
        QTest::addColumn<int>("status");
        const QByteArray good = metadataFor(bucket, object);
        QTest::newRow("no Tus-Resumable") << "Tus-Resumable" << Headers() << good << 412;
        QTest::newRow("no apikey") << "apikey" << Headers() << good << 401;
        QTest::newRow("no signature") << "x-signature" << Headers() << good << 403;
        // An Authorization header next to the signature is refused with 400.
        QTest::newRow("authorization sent") << "" << Headers{{"Authorization", "Bearer t"}} << good << 400;
        // The signature covers one bucket and object. Metadata naming any other gets 403.
        QTest::newRow("other object") << "" << Headers() << metadataFor(bucket, "booking-2/x.wav") << 403;
        QTest::newRow("other bucket") << "" << Headers() << metadataFor("avatars", object) << 403;
        QTest::newRow("broken metadata") << "" << Headers() << QByteArray("bucketName,objectName !!") << 400;
        QTest::newRow("no metadata") << "Upload-Metadata" << Headers() << good << 400;
        QTest::newRow("no length") << "Upload-Length" << Headers() << good << 400;
    }
    void refusesCreationWithWrongHeaders()
    {
        QFETCH(QString, drop);
        QFETCH(Headers, extra);
        QFETCH(QByteArray, metadata);
        QFETCH(int, status);
        FakeStorageServer storage;
        QVERIFY(storage.start());
        Headers headers = common(storage, storage.signUpload(bucket, object));
        headers += {{"Upload-Length", "10"}, {"Upload-Metadata", metadata}};
        headers += extra;
        // Removes every header whose name equals `drop`, so the row's missing header is absent
        // whatever it was.
        headers.removeIf([&](const auto &header) { return header.first == drop.toUtf8(); });
        const PlainReply reply =
            plainRequest(m_network, "POST", storage.url(FakeStorageServer::creationPath), headers);
        QCOMPARE(reply.status, status);
        // No refused creation leaves an upload behind.
        QVERIFY(storage.uploads().isEmpty());
    }

    // Upload-Length must be plain digits. An exponent, an inner space, a sign or letters each give
    // 400.
    void refusesLengthThatIsNotStrictDecimal_data()
    {
        QTest::addColumn<QByteArray>("length");
        QTest::newRow("exponent") << QByteArray("1e3");
        QTest::newRow("inner space") << QByteArray("1 0");
        QTest::newRow("sign") << QByteArray("+10");
        QTest::newRow("negative") << QByteArray("-1");
        QTest::newRow("letters") << QByteArray("ten");
    }
    void refusesLengthThatIsNotStrictDecimal()
    {
        QFETCH(QByteArray, length);
        FakeStorageServer storage;
        QVERIFY(storage.start());
        Headers headers = common(storage, storage.signUpload(bucket, object));
        headers += {{"Upload-Length", length}, {"Upload-Metadata", metadataFor(bucket, object)}};
        QCOMPARE(
            plainRequest(m_network, "POST", storage.url(FakeStorageServer::creationPath), headers).status,
            400);
    }

    // After a first 4 of 10 bytes, each wrong PATCH is refused and the stored bytes stay "abcd".
    void refusesChunksThatDoNotFit()
    {
        FakeStorageServer storage;
        QVERIFY(storage.start());
        const QString signature = storage.signUpload(bucket, object);
        const QUrl upload(QString::fromUtf8(*create(storage, signature, 10).header("Location")));
        QCOMPARE(patch(storage, upload, signature, 0, "abcd").status, 204);

        // Offsets that are behind (0) or ahead (8) of the server's 4 give 409.
        QCOMPARE(patch(storage, upload, signature, 0, "abcd").status, 409);
        QCOMPARE(patch(storage, upload, signature, 8, "ab").status, 409);
        // 4 plus 14 bytes would pass the declared length of 10, which is 400.
        QCOMPARE(patch(storage, upload, signature, 4, "too many bytes").status, 400);
        // A signature issued anew for the same bucket and object still gets 403 on this upload.
        QCOMPARE(patch(storage, upload, storage.signUpload(bucket, object), 4, "ab").status, 403);
        Headers wrongType = common(storage, signature);
        wrongType += {{"Content-Type", "application/octet-stream"}, {"Upload-Offset", "4"}};
        // The chunk must be sent as "application/offset+octet-stream". Plain octet-stream gives
        // 415.
        QCOMPARE(plainRequest(m_network, "PATCH", upload, wrongType, "ab").status, 415);
        QCOMPARE(storage.upload(upload)->bytes, QByteArray("abcd"));

        // Unknown upload ids answer 404 to both HEAD and PATCH.
        QUrl unknown = upload;
        unknown.setPath(FakeStorageServer::uploadPathPrefix + "nope");
        QCOMPARE(head(storage, unknown, signature).status, 404);
        QCOMPARE(patch(storage, unknown, signature, 0, "ab").status, 404);
    }

    void expiredUploadsAnswerGone()
    {
        test::ManualClock clock;
        FakeStorageServer storage;
        // The storage double reads time from the manual clock here, so upload lifetime is driven
        // by `advance`.
        storage.setClock(clock);
        storage.setUploadLifetimeSeconds(3600);
        QVERIFY(storage.start());
        const QString signature = storage.signUpload(bucket, object);
        const QUrl first(QString::fromUtf8(*create(storage, signature, 10).header("Location")));
        const QUrl second(QString::fromUtf8(*create(storage, signature, 10).header("Location")));
        // Each creation yields its own upload URL, even for the same signature and object.
        QVERIFY(first != second);

        // Forcing one upload to expire makes it answer 410 while the other stays live.
        storage.expireUpload(first);
        QCOMPARE(head(storage, first, signature).status, 410);
        QCOMPARE(patch(storage, first, signature, 0, "ab").status, 410);
        QCOMPARE(head(storage, second, signature).status, 200);

        // At exactly the 3600 second lifetime the second upload is gone too.
        clock.advance(3600);
        QCOMPARE(head(storage, second, signature).status, 410);
        // Expired uploads do not spoil the signature: a new creation succeeds until
        // `revokeSignatures` makes it 403.
        QCOMPARE(create(storage, signature, 10).status, 201);
        storage.revokeSignatures();
        QCOMPARE(create(storage, signature, 10).status, 403);
    }

    void relativeLocationAndPartialChunk()
    {
        FakeStorageServer storage;
        storage.setRelativeLocation(true);
        QVERIFY(storage.start());
        const QString signature = storage.signUpload(bucket, object);
        // The Location holds no slash and is resolved against the creation URL, as a client would
        // resolve it.
        const QByteArray location = *create(storage, signature, 8).header("Location");
        QVERIFY(!location.contains('/'));
        const QUrl upload =
            storage.url(FakeStorageServer::creationPath).resolved(QUrl(QString::fromUtf8(location)));

        // Only 3 of the next chunk's 8 bytes are taken. The PATCH and a later HEAD both report
        // offset 3, and the client resumes from there with "defgh".
        storage.limitNextChunk(3);
        QCOMPARE(patch(storage, upload, signature, 0, "abcdefgh").header("Upload-Offset"), QByteArray("3"));
        QCOMPARE(head(storage, upload, signature).header("Upload-Offset"), QByteArray("3"));
        QCOMPARE(patch(storage, upload, signature, 3, "defgh").status, 204);
        QCOMPARE(storage.storedObject(bucket, object), QByteArray("abcdefgh"));
    }

    void scriptedAnswersAndFaults()
    {
        FakeStorageServer storage;
        QVERIFY(storage.start());
        const QString signature = storage.signUpload(bucket, object);
        const QUrl upload(QString::fromUtf8(*create(storage, signature, 8).header("Location")));
        // "*" is a wildcard, so `uploads` matches every path under the upload prefix.
        const QString uploads = FakeStorageServer::uploadPathPrefix + "*";

        // A replaced answer leaves the state alone; a handled one changes it first.
        storage.script("PATCH", uploads, ScriptedAnswer::reply(503, "busy", {{"Retry-After", "1"}}));
        // The scripted 503 replaces the real handling, so the offset stays 0 while body and
        // Retry-After come from the script.
        const PlainReply refused = patch(storage, upload, signature, 0, "ab");
        QCOMPARE(refused.status, 503);
        QCOMPARE(refused.body, QByteArray("busy"));
        QCOMPARE(refused.header("Retry-After"), QByteArray("1"));
        QCOMPARE(storage.upload(upload)->offset, 0);
        // With `handled()` the chunk is processed first and the scripted 500 is sent afterwards.
        // The offset moves to 2 even though the client sees a failure.
        storage.script("PATCH", uploads, ScriptedAnswer::reply(500).handled());
        QCOMPARE(patch(storage, upload, signature, 0, "ab").status, 500);
        QCOMPARE(storage.upload(upload)->offset, 2);

        // Scripts run out after their count; "always" keeps going.
        storage.script("HEAD", uploads, ScriptedAnswer::reply(502), 2);
        // The count of 2 covers two HEADs. The third reaches the real handler.
        QCOMPARE(head(storage, upload, signature).status, 502);
        QCOMPARE(head(storage, upload, signature).status, 502);
        QCOMPARE(head(storage, upload, signature).status, 200);
        // "*" for method and path with `always` answers every request, creation included, until
        // `clearScripts`.
        storage.script("*", "*", ScriptedAnswer::reply(429), DoubleHttpServer::always);
        QCOMPARE(head(storage, upload, signature).status, 429);
        QCOMPARE(create(storage, signature, 8).status, 429);
        storage.clearScripts();

        storage.script("HEAD", uploads, ScriptedAnswer::delayed(300ms));
        // A 100 ms client timeout is shorter than the 300 ms delay. The delayed script was then
        // spent, so the next HEAD gets the real 200.
        QCOMPARE(plainRequest(m_network, "HEAD", upload, common(storage, signature), {}, 100).timedOut, true);
        QCOMPARE(head(storage, upload, signature).status, 200);

        storage.script("HEAD", uploads, ScriptedAnswer::silent());
        // A silent answer never comes, so the request ends by its own 300 ms timeout.
        QVERIFY(plainRequest(m_network, "HEAD", upload, common(storage, signature), {}, 300).timedOut);

        // The chunk is taken but its answer is lost (Qt may resend it, which then conflicts).
        storage.script("PATCH", uploads, ScriptedAnswer::cutAfter(30));
        // The chunk is applied (offset 2 to 4) but its answer is cut, so the client never sees
        // 204.
        QVERIFY(patch(storage, upload, signature, 2, "cd").status != 204);
        QCOMPARE(storage.upload(upload)->offset, 4);
        ScriptedAnswer truncated = ScriptedAnswer::reply(200, QByteArray(100, 'x'));
        // The announced body is 100 bytes but the connection closes after 80.
        truncated.closeAfterBytes = 80;
        storage.script("GET", "*", truncated);
        // Qt reports the close as an error, or, when the close comes with the last bytes, as
        // a whole answer: what shows the cut is a body shorter than the one announced.
        const PlainReply cut = plainRequest(m_network, "GET", upload);
        QCOMPARE(cut.header("Content-Length"), QByteArray("100"));
        // The received body is shorter than announced and is a prefix of the 100 'x' bytes.
        QVERIFY2(cut.body.size() < 100 && QByteArray(100, 'x').startsWith(cut.body), cut.body.constData());

        // Qt retries a request whose answer it cannot parse, so the junk must keep coming.
        storage.script("HEAD", uploads, ScriptedAnswer::garbage("not http at all\r\n\r\n"),
                       DoubleHttpServer::always);
        const PlainReply junk = head(storage, upload, signature);
        // An unparseable answer leaves no HTTP status (0) and a network error.
        QCOMPARE(junk.status, 0);
        QVERIFY(junk.error != QNetworkReply::NoError);
        storage.clearScripts();
        // After clearing scripts the real state is still offset 4: none of the faults changed it.
        QCOMPARE(head(storage, upload, signature).header("Upload-Offset"), QByteArray("4"));
    }

    void logsEveryRequest()
    {
        FakeStorageServer storage;
        QVERIFY(storage.start());
        const QDateTime before = QDateTime::currentDateTimeUtc();
        QList<RecordedRequest> seen;
        // The signal fires once per request as it arrives. The list returned by `requests()` keeps
        // the same records.
        connect(&storage, &DoubleHttpServer::requestReceived, this,
                [&](const RecordedRequest &request) { seen.append(request); });
        // Logging happens even for an upload that does not exist, and the query is kept still
        // encoded.
        plainRequest(m_network, "PATCH", storage.url(FakeStorageServer::uploadPathPrefix + "x", "a=1&b=%2B"),
                     {{"X-Probe", "yes"}}, "12345");
        QCOMPARE(seen.size(), 1);
        const RecordedRequest request = storage.requests().constFirst();
        QCOMPARE(request.method, QByteArray("PATCH"));
        QCOMPARE(request.path, FakeStorageServer::uploadPathPrefix + "x");
        QCOMPARE(request.query, QStringLiteral("a=1&b=%2B"));
        // Header lookup in the record ignores case: "X-Probe" was sent and "x-probe" is found.
        QCOMPARE(request.header("x-probe"), QByteArray("yes"));
        QVERIFY(!request.hasHeader("Authorization"));
        QCOMPARE(request.bodySize, 5);
        // The 1 ms allowance keeps the timestamp comparison from failing on clock granularity.
        QVERIFY(request.at >= before.addMSecs(-1));
        QCOMPARE(storage.requests("HEAD").size(), 0);
        // Clearing the log empties `requests()` for later checks.
        storage.clearLog();
        QVERIFY(storage.requests().isEmpty());
    }
};

// The server and network manager need the core event loop this macro provides.
QTEST_GUILESS_MAIN(TestStorageDouble)
#include "TestStorageDouble.moc"

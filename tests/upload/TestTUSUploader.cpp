/*
 * Drives TUSUploader against FakeStorageServer, a scripted HTTP double whose received requests,
 * together with the uploader's retry waits, are logged in order into m_events. RecordingUploader
 * adds the wait entries and can skip real sleeping; FailingTransport makes chosen requests fail
 * before they reach the double. run writes a patterned file, runs the upload synchronously and
 * gathers the result or error, the reported resume states and the progress into a Run. outcomeOf
 * turns the error into a short string that the data tables compare against. Each test gets a fresh
 * double from init, and static helpers such as endpoint mapping, retry classification and progress
 * relaying are checked directly.
 */
#include "doubles/FakeStorageServer.h"
#include "doubles/PlainHttp.h"
#include "foundation/base/HttpExchange.h"
#include "foundation/base/VelbrookError.h"
#include "support/RunSync.h"
#include "upload/StorageTransport.h"
#include "upload/TUSProgressStream.h"
#include "upload/TUSRequestDelegate.h"
#include "upload/TUSUploadError.h"
#include "upload/TUSUploader.h"
#include "upload/UploadProcessor.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>

using namespace velbrook;
using namespace velbrook::doubles;
using namespace std::chrono_literals;

namespace {

const QString bucket = QStringLiteral("session-files");
// The non-ASCII letter and the space give the object name an encoding that
// requestsCarryExactHeaders checks in the metadata header.
const QString object = QStringLiteral("bookings/7/Fïnal mix.wav");
// Five entries give five tries of a request; the waits between tries appear in the log as 20, 40,
// 60 and 80 ms, as the tables expect.
const QList<double> testDelays{0, 0.02, 0.04, 0.06, 0.08};

// One scripted answer for requests with this method and path pattern, given `times` times, passed
// unchanged to FakeStorageServer::script.
struct Script {
    QByteArray method;
    QString path;
    ScriptedAnswer answer;
    int times = 1;
};

// Every retry wait goes into the same log as the requests the double receives.
class RecordingUploader : public TUSUploader {
public:
    // real also sleeps through the base class; skipped only logs, so a schedule of many seconds
    // runs at once.
    enum class Waits { real, skipped };

    RecordingUploader(QNetworkAccessManager &network, const QList<double> &delays, QStringList &events,
                      Waits waits = Waits::real)
        : TUSUploader(network, delays), m_events(events), m_waits(waits)
    {}
    RecordingUploader(StorageTransport &transport, const QList<double> &delays, QStringList &events)
        : TUSUploader(transport, delays), m_events(events), m_waits(Waits::real)
    {}

protected:
    // Logs the delay in whole milliseconds (20,000,000 ns becomes "wait 20"), then calls
    // waitStarted before any sleeping, so a hook can act while the wait runs.
    QCoro::Task<> wait(std::chrono::nanoseconds delay,
                       std::shared_ptr<CancellationToken> cancellation) override
    {
        m_events.append(QStringLiteral("wait %1").arg(
            std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()));
        if (waitStarted) {
            waitStarted();
        }
        if (m_waits == Waits::real) {
            QCoro::Task<> base = TUSUploader::wait(delay, std::move(cancellation));
            co_await std::move(base);
        }
    }

public:
    // Optional; the cancellation test uses it to cancel 30 ms into the first retry wait.
    std::function<void()> waitStarted;

private:
    QStringList &m_events;
    Waits m_waits;
};

// Fails the next `failures` requests of one method as libcurl fails a request that got
// no HTTP answer; every other request goes through to the double.
class FailingTransport : public StorageTransport {
public:
    using StorageTransport::StorageTransport;

    QByteArray method;
    CURLcode code = CURLE_OK;
    long osErrno = 0;
    int failures = 0;

    // Only the method is checked. Each matching call uses up one failure and throws before the
    // base send runs, so the double logs nothing for it.
    QCoro::Task<StorageResponse> send(StorageChannel &channel, StorageRequest request) override
    {
        if (request.method == method && failures > 0) {
            --failures;
            throw transportError(code, osErrno);
        }
        QCoro::Task<StorageResponse> sent = StorageTransport::send(channel, std::move(request));
        co_return co_await std::move(sent);
    }
};

// run sets either result or error, never both.
struct Run {
    std::optional<TUSResumeState> result;
    std::exception_ptr error;
    QList<TUSResumeState> states;
    QList<double> progress;

    // Offsets in report order, the form the tables' "reported" column uses.
    QList<qint64> reportedOffsets() const
    {
        QList<qint64> offsets;
        for (const TUSResumeState &state : states) {
            offsets.append(state.uploadedBytes);
        }
        return offsets;
    }
};

QCoro::Task<> recordState(QList<TUSResumeState> *states, TUSResumeState state)
{
    states->append(state);
    co_return;
}

QCoro::Task<> recordProgress(QList<double> *progress, double fraction)
{
    progress->append(fraction);
    co_return;
}

// Maps the error to a table string: the TUSUploadError case (rejected with its status), a
// VelbrookError with its message, "cancelled", or what() of another std::exception. An exception
// of any other type escapes this function.
QString outcomeOf(const Run &run)
{
    if (!run.error) {
        return QStringLiteral("ok");
    }
    try {
        std::rethrow_exception(run.error);
    } catch (const TUSUploadError &error) {
        switch (error.errorCase()) {
        case TUSUploadError::Case::rejected:
            return QStringLiteral("rejected %1").arg(error.status());
        case TUSUploadError::Case::invalidEndpoint:
            return QStringLiteral("invalidEndpoint");
        case TUSUploadError::Case::invalidResponse:
            return QStringLiteral("invalidResponse");
        case TUSUploadError::Case::expired:
            return QStringLiteral("expired");
        case TUSUploadError::Case::offsetMismatch:
            return QStringLiteral("offsetMismatch");
        }
    } catch (const VelbrookError &error) {
        return QStringLiteral("velbrook: ") + error.message();
    } catch (const CancellationError &) {
        return QStringLiteral("cancelled");
    } catch (const std::exception &error) {
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
    return {};
}

// Each byte depends on its position (i times 131 plus one for every 251 bytes), so bytes stored at
// a wrong offset compare unequal; e.g. i = 2 gives 262 % 256 = 6.
QByteArray fileBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 251) % 256);
    }
    return bytes;
}

} // namespace

// Lets QTest carry QList<Script> in a data column.
Q_DECLARE_METATYPE(QList<Script>)

class TestTUSUploader : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_network;
    QTemporaryDir m_dir;
    // Created in init and deleted in cleanup, so every test function and data row starts with an
    // empty log and no scripts.
    FakeStorageServer *m_storage = nullptr;
    QString m_signature;
    // Requests come in through the requestReceived connection made in init; waits come from
    // RecordingUploader.
    QStringList m_events;
    // Cancelled by the first resume-state report when set.
    std::shared_ptr<CancellationToken> m_cancelOnReport;

    QString writeFile(const QByteArray &bytes)
    {
        // Named by size, so runs of the same size rewrite the same file.
        const QString path = m_dir.filePath(QStringLiteral("staged-%1.bin").arg(bytes.size()));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            qFatal("cannot write the staged file");
        }
        return path;
    }

    QUrl storageURL() const { return m_storage->signedStorageUrl(bucket, object, m_signature); }

    // An upload the double already holds `held` bytes of, made without the uploader.
    QUrl heldUpload(const QByteArray &bytes, qint64 held)
    {
        // The same three headers requestsCarryExactHeaders expects on every uploader request.
        const QList<QPair<QByteArray, QByteArray>> common{{"apikey", m_storage->apiKey()},
                                                          {"x-signature", m_signature.toUtf8()},
                                                          {"Tus-Resumable", "1.0.0"}};
        auto creation = common;
        creation +=
            {{"Upload-Length", QByteArray::number(bytes.size())},
             {"Upload-Metadata",
              TUSUploader::encodeMetadata({{QStringLiteral("bucketName"), bucket},
                                           {QStringLiteral("objectName"), object},
                                           {QStringLiteral("contentType"), QStringLiteral("audio/wav")},
                                           {QStringLiteral("cacheControl"), QStringLiteral("3600")}})}};
        const PlainReply created =
            plainRequest(m_network, "POST", m_storage->url(FakeStorageServer::creationPath), creation);
        const QUrl url = QUrl(QString::fromUtf8(created.header("Location").value_or(QByteArray())));
        auto patch = common;
        patch += {{"Content-Type", "application/offset+octet-stream"}, {"Upload-Offset", "0"}};
        // Sends the first `held` bytes at offset 0; for "held 4" of a 10-byte file the double then
        // holds 4 bytes.
        plainRequest(m_network, "PATCH", url, patch, bytes.left(held));
        // Clearing both logs after setup leaves only the uploader's own requests for the
        // comparisons.
        m_storage->clearLog();
        m_events.clear();
        return url;
    }

    Run run(TUSUploader &uploader, qint64 size, std::optional<QUrl> resumeURL = std::nullopt,
            std::shared_ptr<CancellationToken> cancellation = nullptr,
            std::optional<QUrl> storage = std::nullopt)
    {
        const QString path = writeFile(fileBytes(size));
        Run outcome;
        QList<TUSResumeState> *states = &outcome.states;
        QList<double> *progress = &outcome.progress;
        try {
            // The report callback copies m_cancelOnReport when run is called, so it must be set
            // before this point.
            outcome.result = test::runSync(
                uploader.upload(
                    QUrl::fromLocalFile(path), size, storage.value_or(storageURL()), m_signature,
                    QString::fromUtf8(m_storage->apiKey()), bucket, object, QStringLiteral("audio/wav"),
                    resumeURL,
                    [states, hook = m_cancelOnReport](TUSResumeState state) {
                        if (hook) {
                            hook->cancel();
                        }
                        return recordState(states, state);
                    },
                    [progress](double fraction) { return recordProgress(progress, fraction); }, cancellation),
                30s);
        } catch (const test::RunSyncTimeout &) {
            // A hung upload must fail the test rather than show up as an ordinary error outcome.
            throw;
        } catch (...) {
            // Any other exception is kept for outcomeOf instead of ending the test.
            outcome.error = std::current_exception();
        }
        return outcome;
    }

private slots:
    void init()
    {
        // A new double per test or data row, with its own port and signature.
        m_storage = new FakeStorageServer(this);
        QVERIFY(m_storage->start());
        m_signature = m_storage->signUpload(bucket, object);
        m_events.clear();
        m_cancelOnReport.reset();
        // Each request is logged as its method; PATCH adds its Upload-Offset header ("?" if
        // absent), e.g. "PATCH 6291456".
        connect(m_storage, &DoubleHttpServer::requestReceived, this, [this](const RecordedRequest &request) {
            QString entry = QString::fromLatin1(request.method);
            if (request.method == "PATCH") {
                entry += u' ' + QString::fromLatin1(request.header("Upload-Offset").value_or("?"));
            }
            m_events.append(entry);
        });
    }

    void cleanup()
    {
        delete m_storage;
        m_storage = nullptr;
    }

    // The conversation with the storage: requests, offsets and waits in order, the
    // outcome, and the offsets reported to the caller.
    void conversation_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("resume"); // "", "held 4", "unknown", "scripted"
        QTest::addColumn<QList<Script>>("scripts");
        QTest::addColumn<qint64>("keepOfNextChunk");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QList<qint64>>("reported");

        const QString uploads = FakeStorageServer::uploadPathPrefix + u'*';
        const QString creation = FakeStorageServer::creationPath;
        // An offset-query answer giving `value` as the offset of a 10-byte upload.
        const auto offsetIs = [](QByteArray value) {
            return ScriptedAnswer::reply(200, {}, {{"Upload-Offset", value}, {"Upload-Length", "10"}});
        };
        const int always = DoubleHttpServer::always;
        // POST and then five PATCH tries at offset 0; each retry follows a wait and an offset
        // query (HEAD).
        const QStringList fiveFailedChunks{"POST",    "PATCH 0", "wait 20", "HEAD",    "PATCH 0",
                                           "wait 40", "HEAD",    "PATCH 0", "wait 60", "HEAD",
                                           "PATCH 0", "wait 80", "HEAD",    "PATCH 0"};

        QTest::newRow("new upload, one chunk")
            << qint64(10) << "" << QList<Script>{} << qint64(-1) << QStringList{"POST", "PATCH 0"} << "ok"
            << QList<qint64>{0, 10};
        // 6,291,456 bytes is 6 × 1024 × 1024, the chunk size, so the whole file still fits in one
        // PATCH.
        QTest::newRow("exactly one chunk size")
            << qint64(6'291'456) << "" << QList<Script>{} << qint64(-1) << QStringList{"POST", "PATCH 0"}
            << "ok" << QList<qint64>{0, 6'291'456};
        // One more byte needs a second PATCH that starts at 6291456 and carries 1 byte.
        QTest::newRow("one byte more than a chunk")
            << qint64(6'291'457) << "" << QList<Script>{} << qint64(-1)
            << QStringList{"POST", "PATCH 0", "PATCH 6291456"} << "ok"
            << QList<qint64>{0, 6'291'456, 6'291'457};
        // The offset query finds 4 held bytes, so only the remaining 6 are sent; the reports are 4
        // and 10.
        QTest::newRow("stored upload continues at the server's offset")
            << qint64(10) << "held 4" << QList<Script>{} << qint64(-1) << QStringList{"HEAD", "PATCH 4"}
            << "ok" << QList<qint64>{4, 10};
        // The double does not know the stored URL, so the offset query fails and a new upload is
        // created.
        QTest::newRow("unknown stored upload is created anew")
            << qint64(10) << "unknown" << QList<Script>{} << qint64(-1)
            << QStringList{"HEAD", "POST", "PATCH 0"} << "ok" << QList<qint64>{0, 10};
        QTest::newRow("gone stored upload is created anew")
            << qint64(10) << "scripted" << QList<Script>{{"HEAD", uploads, ScriptedAnswer::reply(410)}}
            << qint64(-1) << QStringList{"HEAD", "POST", "PATCH 0"} << "ok" << QList<qint64>{0, 10};
        // An offset equal to the 10-byte length means done: one report, no PATCH.
        QTest::newRow("complete stored upload sends no chunk")
            << qint64(10) << "scripted" << QList<Script>{{"HEAD", uploads, offsetIs("10")}} << qint64(-1)
            << QStringList{"HEAD"} << "ok" << QList<qint64>{10};
        // 11 is past the 10-byte file: offsetMismatch, with no report.
        QTest::newRow("server offset beyond the file")
            << qint64(10) << "scripted" << QList<Script>{{"HEAD", uploads, offsetIs("11")}} << qint64(-1)
            << QStringList{"HEAD"} << "offsetMismatch" << QList<qint64>{};
        // Five failed offset queries, and no POST follows, so a failing query never turns into a
        // new upload.
        QTest::newRow("offset query 503 on every attempt, nothing created")
            << qint64(10) << "scripted"
            << QList<Script>{{"HEAD", uploads, ScriptedAnswer::reply(503), always}} << qint64(-1)
            << QStringList{"HEAD", "wait 20", "HEAD", "wait 40", "HEAD", "wait 60", "HEAD", "wait 80", "HEAD"}
            << "rejected 503" << QList<qint64>{};
        QTest::newRow("creation retried after 503")
            << qint64(10) << "" << QList<Script>{{"POST", creation, ScriptedAnswer::reply(503)}} << qint64(-1)
            << QStringList{"POST", "wait 20", "POST", "PATCH 0"} << "ok" << QList<qint64>{0, 10};
        QTest::newRow("creation 400 is not retried")
            << qint64(10) << "" << QList<Script>{{"POST", creation, ScriptedAnswer::reply(400)}} << qint64(-1)
            << QStringList{"POST"} << "rejected 400" << QList<qint64>{};
        QTest::newRow("creation 401 means expired")
            << qint64(10) << "" << QList<Script>{{"POST", creation, ScriptedAnswer::reply(401)}} << qint64(-1)
            << QStringList{"POST"} << "expired" << QList<qint64>{};
        // A 201 without Location counts as an invalid response, which is retried until the five
        // tries run out.
        QTest::newRow("201 without Location is retried, then incomplete")
            << qint64(10) << "" << QList<Script>{{"POST", creation, ScriptedAnswer::reply(201), always}}
            << qint64(-1)
            << QStringList{"POST", "wait 20", "POST", "wait 40", "POST", "wait 60", "POST", "wait 80", "POST"}
            << "invalidResponse" << QList<qint64>{};
        // A Location on a host other than the endpoint's fails at once, without retries.
        QTest::newRow("Location on another host")
            << qint64(10) << ""
            << QList<Script>{{"POST", creation,
                              ScriptedAnswer::reply(
                                  201, {},
                                  {{"Location", "http://198.51.100.7/storage/v1/upload/resumable/x"}})}}
            << qint64(-1) << QStringList{"POST"} << "invalidEndpoint" << QList<qint64>{};
        // One report after creation and one after each of the four offset queries, all at 0.
        QTest::newRow("chunk fails with 500 five times")
            << qint64(10) << "" << QList<Script>{{"PATCH", uploads, ScriptedAnswer::reply(500), always}}
            << qint64(-1) << fiveFailedChunks << "rejected 500" << QList<qint64>{0, 0, 0, 0, 0};
        // Three PATCH tries fail; the double handles the fourth, keeps 500 bytes and answers 409.
        // The query after the fourth wait finds 500, and from there the retry count starts again
        // (wait 20), so the PATCH at 500 gets a fresh set of tries.
        QTest::newRow("409 with half the chunk held continues there, counter reset")
            << qint64(1000) << ""
            << QList<Script>{{"PATCH", uploads, ScriptedAnswer::reply(500), 3},
                             {"PATCH", uploads, ScriptedAnswer::reply(409).handled()},
                             {"PATCH", uploads, ScriptedAnswer::reply(500)}}
            << qint64(500) << QStringList{"POST", "PATCH 0",   "wait 20", "HEAD", "PATCH 0",  "wait 40",
                                          "HEAD", "PATCH 0",   "wait 60", "HEAD", "PATCH 0",  "wait 80",
                                          "HEAD", "PATCH 500", "wait 20", "HEAD", "PATCH 500"}
            << "ok" << QList<qint64>{0, 0, 0, 0, 500, 500, 1000};
        // 6,291,466 is one chunk plus 10 bytes. The first chunk succeeds on its second try; the
        // second chunk then fails all five of its own tries, starting again from wait 20.
        QTest::newRow("a chunk that went through gives the next one every try again")
            << qint64(6'291'466) << ""
            << QList<Script>{{"PATCH", uploads, ScriptedAnswer::reply(500)},
                             {"PATCH", uploads, ScriptedAnswer::delayed(0ms)},
                             {"PATCH", uploads, ScriptedAnswer::reply(500), always}}
            << qint64(-1)
            << QStringList{"POST",    "PATCH 0", "wait 20",       "HEAD",    "PATCH 0", "PATCH 6291456",
                           "wait 20", "HEAD",    "PATCH 6291456", "wait 40", "HEAD",    "PATCH 6291456",
                           "wait 60", "HEAD",    "PATCH 6291456", "wait 80", "HEAD",    "PATCH 6291456"}
            << "rejected 500" << QList<qint64>{0, 0, 6'291'456, 6'291'456, 6'291'456, 6'291'456, 6'291'456};
        // A 204 whose offset (3) differs from the expected end (10) is rejected with no retry.
        QTest::newRow("204 with another offset is rejected at once")
            << qint64(10) << ""
            << QList<Script>{{"PATCH", uploads, ScriptedAnswer::reply(204, {}, {{"Upload-Offset", "3"}})}}
            << qint64(-1) << QStringList{"POST", "PATCH 0"} << "rejected 204" << QList<qint64>{0};
        QTest::newRow("chunk 404 means expired")
            << qint64(10) << "" << QList<Script>{{"PATCH", uploads, ScriptedAnswer::reply(404)}} << qint64(-1)
            << QStringList{"POST", "PATCH 0"} << "expired" << QList<qint64>{0};
        // 999 lies outside the chunk; offsetMismatch is retryable, so the queries repeat but no
        // PATCH is sent.
        QTest::newRow("recovery query finds an offset outside the chunk")
            << qint64(10) << ""
            << QList<Script>{{"PATCH", uploads, ScriptedAnswer::reply(500)},
                             {"HEAD", uploads, offsetIs("999"), always}}
            << qint64(-1) << QStringList{"POST", "PATCH 0", "wait 20", "HEAD",    "wait 40",
                                         "HEAD", "wait 60", "HEAD",    "wait 80", "HEAD"}
            << "offsetMismatch" << QList<qint64>{0};
        // A 404 on the recovery query means expired and ends the upload at once.
        QTest::newRow("recovery query finds the upload gone")
            << qint64(10) << ""
            << QList<Script>{{"PATCH", uploads, ScriptedAnswer::reply(500)},
                             {"HEAD", uploads, ScriptedAnswer::reply(404)}}
            << qint64(-1) << QStringList{"POST", "PATCH 0", "wait 20", "HEAD"} << "expired"
            << QList<qint64>{0};
    }

    void conversation()
    {
        QFETCH(qint64, size);
        QFETCH(QString, resume);
        QFETCH(QList<Script>, scripts);
        QFETCH(qint64, keepOfNextChunk);
        QFETCH(QStringList, events);
        QFETCH(QString, outcome);
        QFETCH(QList<qint64>, reported);

        const QByteArray bytes = fileBytes(size);
        std::optional<QUrl> resumeURL;
        // "held N" builds a real partial upload of N bytes through heldUpload.
        if (resume.startsWith(u"held ")) {
            resumeURL = heldUpload(bytes, resume.mid(5).toLongLong());
        } else if (resume == u"unknown" || resume == u"scripted") {
            // "unknown" and "scripted" use the same URL the double never created; scripted rows
            // then answer its offset query themselves.
            resumeURL =
                m_storage->url(FakeStorageServer::uploadPathPrefix + QStringLiteral("sign/unknown-upload"));
        }
        for (const Script &script : scripts) {
            m_storage->script(script.method, script.path, script.answer, script.times);
        }
        // -1 leaves the double storing whole chunks.
        if (keepOfNextChunk >= 0) {
            m_storage->limitNextChunk(keepOfNextChunk);
        }
        RecordingUploader uploader(m_network, testDelays, m_events);

        const Run result = run(uploader, size, resumeURL);

        QCOMPARE(m_events, events);
        QCOMPARE(outcomeOf(result), outcome);
        QCOMPARE(result.reportedOffsets(), reported);
        if (outcome == u"ok") {
            QCOMPARE(result.result->uploadedBytes, size);
            QCOMPARE(result.result->uploadURL, result.states.last().uploadURL);
            QCOMPARE(result.progress.last(), 1.0);
            // A scripted resume never created a real upload, so there is no stored object to
            // compare.
            if (resume != u"scripted") {
                QVERIFY(m_storage->storedObject(bucket, object) == bytes);
            }
        }
    }

    // The connection drops after the server took the whole chunk. Qt itself may send the
    // request again on a new connection (answered 409); then the offset query finds the
    // chunk held and nothing more is sent.
    void lostAnswerRecoversFromTheServersOffset()
    {
        m_storage->script("PATCH", FakeStorageServer::uploadPathPrefix + u'*', ScriptedAnswer::cutAfter(12));
        RecordingUploader uploader(m_network, testDelays, m_events);

        const Run result = run(uploader, 10);

        QCOMPARE(outcomeOf(result), QStringLiteral("ok"));
        QCOMPARE(result.reportedOffsets(), (QList<qint64>{0, 10}));
        QCOMPARE(m_events.first(), QStringLiteral("POST"));
        // Whatever Qt sent again in between, the log ends with one retry wait and the single
        // offset query, with no PATCH after it.
        QCOMPARE(m_events.mid(m_events.size() - 2), (QStringList{"wait 20", "HEAD"}));
        QCOMPARE(m_events.count(QStringLiteral("HEAD")), 1);
        QVERIFY(m_storage->storedObject(bucket, object) == fileBytes(10));
    }

    // Strict decimal "Upload-Offset" in an offset query (one attempt, so no retries).
    void offsetHeaderGrammar_data()
    {
        // An empty optional leaves the Upload-Offset header out.
        QTest::addColumn<std::optional<QByteArray>>("header");
        QTest::addColumn<QString>("outcome");
        // A leading plus is accepted, and the upload continues with PATCH 4.
        QTest::newRow("plus sign") << std::optional<QByteArray>("+4") << "ok";
        QTest::newRow("trailing junk") << std::optional<QByteArray>("4x") << "invalidResponse";
        QTest::newRow("empty") << std::optional<QByteArray>("") << "invalidResponse";
        QTest::newRow("negative") << std::optional<QByteArray>("-1") << "invalidResponse";
        QTest::newRow("fraction") << std::optional<QByteArray>("4.0") << "invalidResponse";
        // One more than the largest qint64.
        QTest::newRow("beyond 64 bits")
            << std::optional<QByteArray>("9223372036854775808") << "invalidResponse";
        QTest::newRow("missing") << std::optional<QByteArray>() << "invalidResponse";
    }

    void offsetHeaderGrammar()
    {
        QFETCH(std::optional<QByteArray>, header);
        QFETCH(QString, outcome);
        const QByteArray bytes = fileBytes(10);
        const QUrl held = heldUpload(bytes, 4);
        QList<QPair<QByteArray, QByteArray>> headers{{"Upload-Length", "10"}};
        if (header) {
            headers.append({"Upload-Offset", *header});
        }
        m_storage->script("HEAD", FakeStorageServer::uploadPathPrefix + u'*',
                          ScriptedAnswer::reply(200, {}, headers));
        // A single delay means a single try, so a bad header ends the upload after one query.
        RecordingUploader uploader(m_network, {0}, m_events);

        const Run result = run(uploader, 10, held);

        QCOMPARE(outcomeOf(result), outcome);
        QCOMPARE(m_events, (outcome == u"ok" ? QStringList{"HEAD", "PATCH 4"} : QStringList{"HEAD"}));
    }

    void requestsCarryExactHeaders()
    {
        RecordingUploader uploader(m_network, testDelays, m_events);
        // One failing PATCH forces an offset query, so all three methods appear in the checked
        // requests.
        m_storage->script("PATCH", FakeStorageServer::uploadPathPrefix + u'*', ScriptedAnswer::reply(500));
        const Run result = run(uploader, 10);
        QCOMPARE(outcomeOf(result), QStringLiteral("ok"));

        const QList<RecordedRequest> requests = m_storage->requests();
        QCOMPARE(requests.size(), 4); // POST, PATCH (500), HEAD, PATCH
        for (const RecordedRequest &request : requests) {
            QCOMPARE(request.header("apikey"), m_storage->apiKey());
            QCOMPARE(request.header("x-signature"), m_signature.toUtf8());
            QCOMPARE(request.header("Tus-Resumable"), QByteArray("1.0.0"));
            QVERIFY(!request.hasHeader("Authorization"));
        }
        const RecordedRequest &post = requests[0];
        QCOMPARE(post.header("Upload-Length"), QByteArray("10"));
        QCOMPARE(post.header("Content-Length"), QByteArray("0"));
        // Keys appear in alphabetical order, each followed by its encoded value, separated by
        // commas.
        QCOMPARE(post.header("Upload-Metadata"),
                 QByteArray("bucketName c2Vzc2lvbi1maWxlcw==,cacheControl MzYwMA==,contentType YXVkaW8vd2F2,"
                            "objectName Ym9va2luZ3MvNy9Gw69uYWwgbWl4Lndhdg=="));
        // requests[3] is the PATCH retried after the 500, which carries the whole 10-byte file.
        const RecordedRequest &patch = requests[3];
        QCOMPARE(patch.header("Content-Type"), QByteArray("application/offset+octet-stream"));
        QCOMPARE(patch.header("Upload-Offset"), QByteArray("0"));
        QCOMPARE(patch.header("Content-Length"), QByteArray("10"));
        QCOMPARE(patch.body, fileBytes(10));
        QCOMPARE(requests[2].method, QByteArray("HEAD"));
        QCOMPARE(requests[2].bodySize, 0);
    }

    void redirectIsNeverFollowed_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::newRow("creation 307") << QByteArray("POST") << 307;
        QTest::newRow("offset query 302") << QByteArray("HEAD") << 302;
        QTest::newRow("chunk 308") << QByteArray("PATCH") << 308;
    }

    void redirectIsNeverFollowed()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        FakeStorageServer target;
        QVERIFY(target.start());
        const QByteArray location =
            target.url(FakeStorageServer::uploadPathPrefix + QStringLiteral("sign/elsewhere")).toEncoded();
        // The "*" pattern gives the redirect to the method's request on any path.
        m_storage->script(method, QStringLiteral("*"),
                          ScriptedAnswer::reply(status, {}, {{"Location", location}}));
        // Only the offset-query case needs an existing upload to resume.
        const bool resumes = method == "HEAD";
        const QUrl held = resumes ? heldUpload(fileBytes(10), 4) : QUrl();
        RecordingUploader uploader(m_network, testDelays, m_events);

        const Run result = run(uploader, 10, resumes ? std::optional<QUrl>(held) : std::nullopt);

        QCOMPARE(outcomeOf(result), QStringLiteral("rejected %1").arg(status));
        // Gives a followed redirect time to reach the target before its log is checked.
        QTest::qWait(50);
        QVERIFY(target.requests().isEmpty());
        // A single request shows the redirect status was not retried either.
        QCOMPARE(m_storage->requests(method).size(), 1);
    }

    void relativeLocationResolvesAgainstTheEndpoint()
    {
        // The double answers creation with a relative Location, which must resolve against the
        // double's host and port.
        m_storage->setRelativeLocation(true);
        RecordingUploader uploader(m_network, testDelays, m_events);
        const Run result = run(uploader, 10);
        QCOMPARE(outcomeOf(result), QStringLiteral("ok"));
        QCOMPARE(result.result->uploadURL.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(result.result->uploadURL.port(), m_storage->port());
        QCOMPARE(m_events, (QStringList{"POST", "PATCH 0"}));
    }

    // Refused before anything is sent.
    void refusedBeforeAnyRequest_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("storage"); // "" = the double's signed URL
        QTest::addColumn<QString>("resume");  // "" = none; "%1" = the double's port
        QTest::addColumn<QList<double>>("delays");
        QTest::addColumn<QString>("outcome");

        const QString prefix = QStringLiteral("http://127.0.0.1:%1/storage/v1/upload/resumable/");
        // An empty file is refused with a VelbrookError message rather than a TUSUploadError.
        QTest::newRow("empty file") << qint64(0) << ""
                                    << "" << testDelays << "velbrook: The selected file is empty.";
        // Plain http is refused for a non-loopback host.
        QTest::newRow("plain http to a remote host")
            << qint64(10) << "http://abc.supabase.co/storage/v1/object/upload/sign/b/o?token=t"
            << "" << testDelays << "invalidEndpoint";
        QTest::newRow("other scheme") << qint64(10) << "ftp://127.0.0.1/storage/v1/object/upload/sign/b/o"
                                      << "" << testDelays << "invalidEndpoint";
        QTest::newRow("stored upload on another port")
            << qint64(10) << ""
            << "http://127.0.0.1:1/storage/v1/upload/resumable/sign/x" << testDelays << "invalidEndpoint";
        QTest::newRow("stored upload on another host")
            << qint64(10) << ""
            << "http://127.0.0.2:%1/storage/v1/upload/resumable/sign/x" << testDelays << "invalidEndpoint";
        QTest::newRow("stored upload with user information")
            << qint64(10) << ""
            << "http://user@127.0.0.1:%1/storage/v1/upload/resumable/sign/x" << testDelays
            << "invalidEndpoint";
        QTest::newRow("stored upload outside the upload paths")
            << qint64(10) << ""
            << "http://127.0.0.1:%1/storage/v1/object/x" << testDelays << "invalidEndpoint";
        // The dot segments would resolve out of the resumable upload path.
        QTest::newRow("stored upload stepping out with dot segments")
            << qint64(10) << "" << prefix + "../../object/x" << testDelays << "invalidEndpoint";
        // With no delays there is no try at all, reported as invalidResponse.
        QTest::newRow("no delays") << qint64(10) << ""
                                   << "" << QList<double>{} << "invalidResponse";
    }

    void refusedBeforeAnyRequest()
    {
        QFETCH(qint64, size);
        QFETCH(QString, storage);
        QFETCH(QString, resume);
        QFETCH(QList<double>, delays);
        QFETCH(QString, outcome);
        RecordingUploader uploader(m_network, delays, m_events);
        std::optional<QUrl> resumeURL;
        if (!resume.isEmpty()) {
            // "%1" becomes the double's port, so the URL differs only in the aspect the row names.
            resumeURL = QUrl(resume.contains(u"%1") ? resume.arg(m_storage->port()) : resume);
        }
        std::optional<QUrl> storageOverride;
        if (!storage.isEmpty()) {
            storageOverride = QUrl(storage);
        }

        const Run result = run(uploader, size, resumeURL, nullptr, storageOverride);

        QCOMPARE(outcomeOf(result), outcome);
        QVERIFY(result.states.isEmpty());
        // Refusal happens before any request: no report and nothing in the double's log.
        QVERIFY(m_storage->requests().isEmpty());
    }

    void cancellation_data()
    {
        QTest::addColumn<QList<Script>>("scripts");
        // 0: at the first resume-state report; -1: once a retry wait has begun
        QTest::addColumn<int>("cancelAfterRequests");
        QTest::addColumn<QStringList>("events");

        const QString uploads = FakeStorageServer::uploadPathPrefix + u'*';
        // The first wait is 10 s, logged as "wait 10000"; cancelling 30 ms into it must end the
        // upload well under the 5 s check.
        QTest::newRow("during a retry wait")
            << QList<Script>{{"PATCH", uploads, ScriptedAnswer::reply(500), DoubleHttpServer::always}} << -1
            << QStringList{"POST", "PATCH 0", "wait 10000"};
        // The double never answers the PATCH, so the cancel 30 ms after the second request finds
        // the chunk still in flight.
        QTest::newRow("chunk in flight") << QList<Script>{{"PATCH", uploads, ScriptedAnswer::silent()}} << 2
                                         << QStringList{"POST", "PATCH 0"};
        // The cancel at the first report, which follows creation, stops the upload before any
        // PATCH.
        QTest::newRow("before the next chunk") << QList<Script>{} << 0 << QStringList{"POST"};
    }

    void cancellation()
    {
        QFETCH(QList<Script>, scripts);
        QFETCH(int, cancelAfterRequests);
        QFETCH(QStringList, events);
        for (const Script &script : scripts) {
            m_storage->script(script.method, script.path, script.answer, script.times);
        }
        auto token = CancellationToken::create();
        if (cancelAfterRequests == 0) {
            m_cancelOnReport = token;
        }
        // The token is the connection's context, so the lambda goes away with it. Neither -1 nor 0
        // ever equals the request count here, since at least one request has arrived.
        connect(m_storage, &DoubleHttpServer::requestReceived, token.get(),
                [this, token, cancelAfterRequests] {
                    if (m_storage->requests().size() == cancelAfterRequests) {
                        // Late enough that the request's answer (if any) has arrived.
                        QTimer::singleShot(30, token.get(), &CancellationToken::cancel);
                    }
                });
        RecordingUploader uploader(m_network, {0, 10, 10, 10, 10}, m_events);
        if (cancelAfterRequests < 0) {
            uploader.waitStarted = [token] {
                QTimer::singleShot(30, token.get(), &CancellationToken::cancel);
            };
        }
        QElapsedTimer elapsed;
        elapsed.start();

        const Run result = run(uploader, 10, std::nullopt, token);

        QCOMPARE(outcomeOf(result), QStringLiteral("cancelled"));
        QVERIFY(elapsed.elapsed() < 5000);
        // Waits for late requests so that the log also proves nothing was sent after the cancel.
        QTest::qWait(50);
        QCOMPARE(m_events, events);
    }

    void endpoint_data()
    {
        QTest::addColumn<QString>("storage");
        QTest::addColumn<QString>("endpoint"); // empty: refused

        // User info, query and fragment are dropped, and the project host is rewritten to its
        // storage host.
        QTest::newRow("project host mapped, parts dropped")
            << "https://user:pw@abc.supabase.co/storage/v1/object/upload/sign/b/o?token=t#f"
            << "https://abc.storage.supabase.co/storage/v1/upload/resumable/sign";
        QTest::newRow("sign-in host mapped")
            << "https://auth.velbrook.com/x"
            << "https://velbrook.storage.supabase.co/storage/v1/upload/resumable/sign";
        // The host is lower-cased and an explicit port kept.
        QTest::newRow("upper-case host, port kept")
            << "https://ABC.Supabase.CO:8443/x"
            << "https://abc.storage.supabase.co:8443/storage/v1/upload/resumable/sign";
        QTest::newRow("other host unchanged") << "https://files.example.org/x"
                                              << "https://files.example.org/storage/v1/upload/resumable/sign";
        QTest::newRow("http to loopback") << "http://127.0.0.1:54321/x"
                                          << "http://127.0.0.1:54321/storage/v1/upload/resumable/sign";
        // Plain http is allowed only to loopback, even for hosts that https maps.
        QTest::newRow("http to a remote host") << "http://abc.supabase.co/x"
                                               << "";
        QTest::newRow("http to the sign-in host") << "http://auth.velbrook.com/x"
                                                  << "";
        QTest::newRow("no host") << "https:///x"
                                 << "";
        QTest::newRow("file scheme") << "file:///tmp/x"
                                     << "";
    }

    void endpoint()
    {
        QFETCH(QString, storage);
        QFETCH(QString, endpoint);
        if (endpoint.isEmpty()) {
            // An empty expected endpoint means the mapping must throw.
            QVERIFY_THROWS_EXCEPTION(TUSUploadError, TUSUploader::signedUploadEndpoint(QUrl(storage)));
        } else {
            QCOMPARE(TUSUploader::signedUploadEndpoint(QUrl(storage)), QUrl(endpoint));
        }
    }

    void uploadURLCheckKeepsPathAndQuery()
    {
        const QUrl endpoint(
            QStringLiteral("https://abc.storage.supabase.co/storage/v1/upload/resumable/sign"));
        // The fragment is dropped, the host is mapped as the endpoint's, and the path and query
        // are kept.
        QCOMPARE(
            TUSUploader::validatedUploadURL(
                QUrl(QStringLiteral("https://ABC.supabase.co/storage/v1/upload/resumable/sign/x?y=1#frag")),
                endpoint),
            QUrl(QStringLiteral("https://abc.storage.supabase.co/storage/v1/upload/resumable/sign/x?y=1")));
        // Each refused URL differs from the endpoint in scheme or written port and lies outside
        // its sign path.
        QVERIFY_THROWS_EXCEPTION(
            TUSUploadError,
            TUSUploader::validatedUploadURL(
                QUrl(QStringLiteral("https://abc.storage.supabase.co:443/storage/v1/upload/resumable/x")),
                endpoint));
        QVERIFY_THROWS_EXCEPTION(
            TUSUploadError,
            TUSUploader::validatedUploadURL(
                QUrl(QStringLiteral("http://abc.storage.supabase.co/storage/v1/upload/resumable/x")),
                endpoint));
    }

    void retryable_data()
    {
        QTest::addColumn<std::shared_ptr<std::exception>>("error");
        QTest::addColumn<bool>("retryable");
        const auto tus = [](TUSUploadError error) {
            return std::make_shared<TUSUploadError>(error);
        };
        // 408, 409, 429 and the 5xx range are retried; 600 lies outside that range.
        for (const int status : {408, 409, 429, 500, 599}) {
            QTest::addRow("rejected %d", status)
                << std::shared_ptr<std::exception>(tus(TUSUploadError::rejected(status))) << true;
        }
        for (const int status : {204, 302, 400, 413, 600}) {
            QTest::addRow("rejected %d", status)
                << std::shared_ptr<std::exception>(tus(TUSUploadError::rejected(status))) << false;
        }
        // Malformed answers and offset mismatches are retried; expired and invalid endpoints are
        // not.
        QTest::newRow("invalid response")
            << std::shared_ptr<std::exception>(tus(TUSUploadError::invalidResponse())) << true;
        QTest::newRow("offset mismatch")
            << std::shared_ptr<std::exception>(tus(TUSUploadError::offsetMismatch())) << true;
        QTest::newRow("expired") << std::shared_ptr<std::exception>(tus(TUSUploadError::expired())) << false;
        QTest::newRow("invalid endpoint")
            << std::shared_ptr<std::exception>(tus(TUSUploadError::invalidEndpoint())) << false;
        QTest::newRow("time-out") << std::shared_ptr<std::exception>(std::make_shared<HttpTransportError>(
                                         HttpTransportError::Kind::timedOut, QNetworkReply::TimeoutError))
                                  << true;
        QTest::newRow("connection lost")
            << std::shared_ptr<std::exception>(std::make_shared<HttpTransportError>(
                   HttpTransportError::Kind::connectionFailed, QNetworkReply::RemoteHostClosedError))
            << true;
        QTest::newRow("refused") << std::shared_ptr<std::exception>(std::make_shared<HttpTransportError>(
                                        HttpTransportError::Kind::connectionFailed,
                                        QNetworkReply::ConnectionRefusedError))
                                 << true;
        // A TLS handshake failure is not retried, unlike time-outs and dropped or refused
        // connections.
        QTest::newRow("TLS failure") << std::shared_ptr<std::exception>(std::make_shared<HttpTransportError>(
                                            HttpTransportError::Kind::connectionFailed,
                                            QNetworkReply::SslHandshakeFailedError))
                                     << false;
        QTest::newRow("cancellation")
            << std::shared_ptr<std::exception>(std::make_shared<CancellationError>()) << false;
        QTest::newRow("program error") << std::shared_ptr<std::exception>(std::make_shared<VelbrookError>(
                                              VelbrookError::network(QStringLiteral("x"))))
                                       << false;
    }

    void retryable()
    {
        QFETCH(std::shared_ptr<std::exception>, error);
        QFETCH(bool, retryable);
        QCOMPARE(TUSUploader::isRetryable(*error), retryable);
    }

    // A network that comes and goes (unreachable for a moment, a dropped connection...)
    // is waited out like the server's own hiccups; failures that waiting cannot mend end
    // the upload at once.
    void transportFailuresOfAChunk_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("osErrno");
        QTest::addColumn<bool>("retried");
        // Failures the network can recover from (refused, unreachable, unresolved host, time-out,
        // reset, empty answer) are retried.
        QTest::newRow("refused") << int(CURLE_COULDNT_CONNECT) << ECONNREFUSED << true;
        QTest::newRow("network unreachable") << int(CURLE_COULDNT_CONNECT) << ENETUNREACH << true;
        QTest::newRow("host unreachable") << int(CURLE_COULDNT_CONNECT) << EHOSTUNREACH << true;
        QTest::newRow("host not found") << int(CURLE_COULDNT_RESOLVE_HOST) << 0 << true;
        QTest::newRow("time-out") << int(CURLE_OPERATION_TIMEDOUT) << 0 << true;
        QTest::newRow("connection lost while sending") << int(CURLE_SEND_ERROR) << ECONNRESET << true;
        QTest::newRow("connection lost while receiving") << int(CURLE_RECV_ERROR) << ECONNRESET << true;
        QTest::newRow("closed without an answer") << int(CURLE_GOT_NOTHING) << 0 << true;
        // TLS, certificate, protocol and proxy failures end the upload at once.
        QTest::newRow("TLS handshake failed") << int(CURLE_SSL_CONNECT_ERROR) << 0 << false;
        QTest::newRow("certificate refused") << int(CURLE_PEER_FAILED_VERIFICATION) << 0 << false;
        QTest::newRow("protocol failure") << int(CURLE_WEIRD_SERVER_REPLY) << 0 << false;
        QTest::newRow("proxy not found") << int(CURLE_COULDNT_RESOLVE_PROXY) << 0 << false;
    }

    void transportFailuresOfAChunk()
    {
        QFETCH(int, code);
        QFETCH(int, osErrno);
        QFETCH(bool, retried);
        FailingTransport network(m_network);
        network.method = "PATCH";
        network.code = static_cast<CURLcode>(code);
        network.osErrno = osErrno;
        // Two failing PATCHes, so a retried upload succeeds on its third try.
        network.failures = 2;
        RecordingUploader uploader(network, testDelays, m_events);

        const Run result = run(uploader, 10);

        if (retried) {
            // The failed PATCHes never reach the double, so only their waits and queries show
            // before the successful PATCH 0.
            QCOMPARE(m_events, (QStringList{"POST", "wait 20", "HEAD", "wait 40", "HEAD", "PATCH 0"}));
            QCOMPARE(outcomeOf(result), QStringLiteral("ok"));
            QVERIFY(m_storage->storedObject(bucket, object) == fileBytes(10));
        } else {
            QCOMPARE(m_events, QStringList{"POST"});
            QCOMPARE(outcomeOf(result), QStringLiteral("other: the request failed"));
            // One failure is left over, so only one PATCH was tried.
            QCOMPARE(network.failures, 1);
        }
    }

    // The delays the app hands its uploader: a chunk that keeps failing is sent five
    // times, 3, 5, 10 and 20 seconds apart, and after a try that the server took part of,
    // the rest of the chunk gets all five tries again.
    void theAppsRetrySchedule()
    {
        const QString uploads = FakeStorageServer::uploadPathPrefix + u'*';
        m_storage->script("PATCH", uploads, ScriptedAnswer::reply(500), 3);
        m_storage->script("PATCH", uploads, ScriptedAnswer::reply(409).handled());
        m_storage->script("PATCH", uploads, ScriptedAnswer::reply(500), DoubleHttpServer::always);
        // As in the 409 row of conversation: three 500s, a 409 after which the double keeps 500
        // bytes, then 500s from then on.
        m_storage->limitNextChunk(500);
        RecordingUploader uploader(m_network, UploadProcessor::defaultRetryDelays, m_events,
                                   RecordingUploader::Waits::skipped);

        const Run result = run(uploader, 1000);

        QCOMPARE(m_events, (QStringList{"POST", "PATCH 0",   "wait 3000",  "HEAD", "PATCH 0",   "wait 5000",
                                        "HEAD", "PATCH 0",   "wait 10000", "HEAD", "PATCH 0",   "wait 20000",
                                        "HEAD", "PATCH 500", "wait 3000",  "HEAD", "PATCH 500", "wait 5000",
                                        "HEAD", "PATCH 500", "wait 10000", "HEAD", "PATCH 500", "wait 20000",
                                        "HEAD", "PATCH 500"}));
        QCOMPARE(outcomeOf(result), QStringLiteral("rejected 500"));
        // One report after creation and one after each of the eight queries; the first three stay
        // at 0, then five at 500.
        QCOMPARE(result.reportedOffsets(), (QList<qint64>{0, 0, 0, 0, 500, 500, 500, 500, 500}));
    }

    void delaysBecomeNanoseconds()
    {
        // Negative and NaN delays become 0; 1e30 seconds saturates at the largest quint64.
        TUSUploader uploader(m_network, {-1, std::nan(""), 0.02, 3, 1e30});
        // 0.02 s is 20,000,000 ns, and 3 s is 3,000,000,000 ns.
        QCOMPARE(uploader.retryDelaysNanoseconds(),
                 (QList<quint64>{0, 0, 20'000'000, 3'000'000'000ULL, std::numeric_limits<quint64>::max()}));
    }

    void errorsCompareByCaseAndStatus()
    {
        // Equality compares the case and, for rejected, the status; the message is the same for
        // every status.
        QCOMPARE(TUSUploadError::rejected(503), TUSUploadError::rejected(503));
        QVERIFY(!(TUSUploadError::rejected(503) == TUSUploadError::rejected(500)));
        QVERIFY(!(TUSUploadError::expired() == TUSUploadError::invalidEndpoint()));
        QCOMPARE(TUSUploadError::rejected(503).message(),
                 QStringLiteral("The upload service rejected this transfer."));
    }

    // Progress of a chunk: thinning to one report per half second (plus the last),
    // only the newest unread value, nothing after the request ended.
    void progressThinning()
    {
        auto stream = std::make_shared<TUSProgressStream>();
        double now = 1.0;
        // The clock reads `now`, so the test moves time by hand.
        TUSRequestDelegate delegate(stream, [&now] { return now; });
        QList<qint64> seen;
        // drain collects every value until the stream ends after finish.
        QCoro::Task<> reader = drain(stream, &seen);

        delegate.reportProgress(10, 100); // the first always passes
        now = 1.25;
        delegate.reportProgress(20, 100); // too soon
        now = 1.375;
        delegate.reportProgress(30, 100); // too soon
        now = 1.5;
        // 1.5 − 1.0 = 0.5 s since the last value that passed, so this one passes.
        delegate.reportProgress(40, 100); // half a second after the last one written
        now = 1.625;
        delegate.reportProgress(100, 100); // the last byte always passes
        delegate.finish();
        delegate.reportProgress(100, 100); // after the end: dropped
        // 1 s bounds the drain in case the stream never ends.
        test::runSync(std::move(reader), 1s);
        QCOMPARE(seen, (QList<qint64>{10, 40, 100}));
    }

    void relayTurnsBytesIntoFractions_data()
    {
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<double>("fraction");
        // With 300 bytes before a 100-byte chunk of 1000: (300 + 50) / 1000 = 0.35; 150 is held at
        // 100, giving 0.4; −5 is held at 0, giving 0.3.
        QTest::newRow("inside the chunk") << qint64(50) << 0.35;
        QTest::newRow("beyond the chunk") << qint64(150) << 0.4;
        QTest::newRow("negative") << qint64(-5) << 0.3;
    }

    void relayTurnsBytesIntoFractions()
    {
        QFETCH(qint64, sent);
        QFETCH(double, fraction);
        auto stream = std::make_shared<TUSProgressStream>();
        QList<double> fractions;
        QList<double> *into = &fractions;
        QCoro::Task<> relay = TUSUploader::relayProgress(
            stream, 300, 100, 1000, [into](double value) { return recordProgress(into, value); });
        stream->write(sent);
        stream->close();
        test::runSync(std::move(relay), 1s);
        QCOMPARE(fractions, QList<double>{fraction});
    }

    void busyRelayGetsOnlyTheNewestValue()
    {
        auto stream = std::make_shared<TUSProgressStream>();
        QList<double> fractions;
        QList<double> *into = &fractions;
        QCoro::Task<> relay = TUSUploader::relayProgress(
            stream, 0, 100, 100, [into](double value) { return slowRecord(into, value); });
        stream->write(10); // taken at once; the reader is then busy for a while
        stream->write(20);
        stream->write(30);
        stream->close();
        test::runSync(std::move(relay), 2s);
        // 10 is taken at once; while slowRecord pauses, 30 replaces 20, so only 0.1 and 0.3
        // arrive.
        QCOMPARE(fractions, (QList<double>{0.1, 0.3}));
    }

private:
    // Reads values until next yields an empty optional, which marks the closed stream.
    static QCoro::Task<> drain(std::shared_ptr<TUSProgressStream> stream, QList<qint64> *into)
    {
        for (;;) {
            const std::optional<qint64> value = co_await stream->next();
            if (!value) {
                co_return;
            }
            into->append(*value);
        }
    }

    static QCoro::Task<> slowRecord(QList<double> *into, double value)
    {
        into->append(value);
        // The 50 ms pause keeps the relay busy while further values are written.
        QCoro::Task<> pause = sleepFor(50ms, nullptr);
        co_await std::move(pause);
    }
};

QTEST_GUILESS_MAIN(TestTUSUploader)
#include "TestTUSUploader.moc"

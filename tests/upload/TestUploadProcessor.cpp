/*
 * Tests UploadProcessor end to end against the three loopback doubles and the real store in a
 * temporary container, and tests its static helpers and FileProgressRecorder directly. Rig wires
 * the processor to a ClientRig, a fast-retrying TUSUploader, recorded notifications and a list of
 * reported operation names. Its queue method stages files under the queue root and prepends a job,
 * pass runs one processQueue to completion, and stored reads a job back by id. Most tests script
 * or hook the doubles' requests, run one or more passes, then check what the state file, the
 * doubles, the notifications and the reports hold.
 */
#include "client/MacSessionExpired.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/base/VelbrookError.h"
#include "foundation/crash/CrashReporting.h"
#include "support/ClientRig.h"
#include "support/RecordingNotifications.h"
#include "support/RunSync.h"
#include "upload/TUSUploadError.h"
#include "upload/FileProgressRecorder.h"
#include "upload/TUSUploader.h"
#include "upload/UploadProcessor.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>

#include <cmath>

// Lets std::exception_ptr be a QTest data column for userMessages.
Q_DECLARE_METATYPE(std::exception_ptr)

using namespace velbrook;
using namespace velbrook::doubles;
using namespace std::chrono_literals;

namespace {

// Any path under the storage double's upload prefix, so a PATCH script applies to whichever upload
// URL the uploader was given.
const QString storagePaths = FakeStorageServer::uploadPathPrefix + QLatin1Char('*');
const QString preparePath = QStringLiteral("/api/engineer/session-files/prepare-upload");
const QString confirmPath = QStringLiteral("/api/engineer/session-files/confirm-upload");
// Title of the notification posted when a job fails.
const QString attention = QStringLiteral("Velbrook upload needs attention");

struct StagedSource {
    QString name;
    QByteArray bytes;
};

// Gives an empty object when the body is not a JSON object, so a comparison against an expected
// body then fails.
QJsonObject jsonBody(const RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The processor against the three doubles on loopback and the real store in a temporary
// container. One Engineer on booking 501 with a saved token; the uploader retries fast.
struct Rig {
    // Members are built in declaration order, so client, uploader, notifications and reports all
    // exist before processor is built from them.
    test::ClientRig client;
    TUSUploader uploader{client.network, {0, 0.01, 0.02}};
    test::RecordingNotifications notifications;
    QStringList reports;
    UploadProcessor processor{*client.store,
                              *client.client,
                              uploader,
                              notifications,
                              client.clock,
                              [this](const std::exception &, const QString &operation) {
                                  reports.append(operation);
                              }};
    QString userId;

    // heldForPayment marks booking 501 as held for payment; savedToken false leaves the vault
    // empty, so the pass has no saved session.
    explicit Rig(bool heldForPayment = false, bool savedToken = true)
    {
        userId = client.world.seedEngineer(QStringLiteral("eng@example.com"), QStringLiteral("secret"),
                                           {.ownsStudio = true});
        FakeVelbrookService::Booking booking = client.world.booking(501, 11, QStringLiteral("Mara"));
        booking.heldForPayment = heldForPayment;
        client.service.addBooking(booking);
        if (savedToken) {
            client.memoryVault.put(client.issue(userId), userId);
        }
    }

    QString queueRoot() const { return client.store->queueRootURL().toLocalFile(); }
    QString stagedPath(const QueuedFile &file) const { return queueRoot() + u'/' + file.stagedRelativePath; }

    // Stages the files and puts the job at the head of the list, as the share tool does.
    UploadJob queue(const QList<StagedSource> &sources, const QString &artist = QStringLiteral("Mara"),
                    qint64 createdOffsetSeconds = 0)
    {
        UploadJob job;
        job.id = QUuid::createUuid();
        job.accountID = userId;
        job.bookingID = 501;
        job.artistName = artist;
        job.studioName = QStringLiteral("North Room");
        job.sessionLabel = QStringLiteral("Mixing");
        // createdOffsetSeconds shifts createdAt against the fake clock; the ordering tests rank
        // jobs by it.
        job.createdAt = client.clock.now().addSecs(createdOffsetSeconds);
        job.updatedAt = job.createdAt;
        const QString folder = JSONValue::uuidText(job.id);
        QDir().mkpath(queueRoot() + u'/' + folder);
        for (const StagedSource &source : sources) {
            QueuedFile file;
            file.id = QUuid::createUuid();
            file.originalName = source.name;
            // Folder, then id-name, under the queue root; stagedPath rebuilds the same absolute
            // path from it.
            file.stagedRelativePath = folder + u'/' + JSONValue::uuidText(file.id) + u'-' + source.name;
            file.size = source.bytes.size();
            QFile staged(stagedPath(file));
            // A short write stops the run rather than queuing a file whose staged size differs
            // from its recorded size.
            if (!staged.open(QIODevice::WriteOnly) || staged.write(source.bytes) != source.bytes.size()) {
                qFatal("could not stage a file");
            }
            job.files.append(file);
        }
        // Prepending puts this job at jobs[0], which several tests then edit directly.
        client.store->mutate([&](CompanionState &state) { state.jobs.prepend(job); });
        return job;
    }

    UploadJob stored(const QUuid &id) const
    {
        for (const UploadJob &job : client.store->loadState().jobs) {
            if (job.id == id) {
                return job;
            }
        }
        // Every caller expects the job to exist, so a missing one stops the run.
        qFatal("job not stored");
    }

    void pass(std::shared_ptr<CancellationToken> cancellation = nullptr)
    {
        // Blocks until the pass's future finishes; a null token means the pass has no outside
        // cancellation.
        test::runSync(processor.processQueue(std::move(cancellation)));
    }

    void retry(const QUuid &id) const { client.store->retryJob(id); }

    int serviceRequests(const QString &path) const { return client.service.requests("POST", path).size(); }
};

} // namespace

class TestUploadProcessor : public QObject {
    Q_OBJECT

private slots:
    void deliversEveryFileAndRecordsEachStep_data();
    void deliversEveryFileAndRecordsEachStep();
    void sendsTheQueuedSizeAndTheServiceFileName();
    void failureMarksTheFirstUndeliveredFileAndRetryResumes();
    void failureMessages_data();
    void failureMessages();
    void expiredUploadIsPreparedAgainOnce_data();
    void expiredUploadIsPreparedAgainOnce();
    void stagedCopyMustBeTheQueuedFile_data();
    void stagedCopyMustBeTheQueuedFile();
    void refusedResumeURLIsForgotten();
    void cancellationRequeuesAndStaysWithinThePass_data();
    void cancellationRequeuesAndStaysWithinThePass();
    void picksOldestFirstAndTakesJobsQueuedMeanwhile();
    void jobWithNothingLeftIsDelivered();
    void unreadableStatePausesThePass();
    void progressReportsAreClamped_data();
    void progressReportsAreClamped();
    void reportsForAMissingJobChangeNothing();
    void offsetWritesAreCoalescedWithinHalfASecond_data();
    void offsetWritesAreCoalescedWithinHalfASecond();
    void recorderWritesAddressesAtOnceAndHoldsTheRest();
    void anUploadThatStopsLeavesItsLastReports_data();
    void anUploadThatStopsLeavesItsLastReports();
    void userMessages_data();
    void userMessages();
    void failuresAreReportedWithTheirOwnCodes();
};

void TestUploadProcessor::deliversEveryFileAndRecordsEachStep_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("body");
    QTest::newRow("released at once")
        << false
        << QStringLiteral("The files are now available in the selected Velbrook "
                          "session.");
    QTest::newRow("held for payment")
        << true
        << QStringLiteral("The files are safely attached and will release when final payment succeeds.");
}

void TestUploadProcessor::deliversEveryFileAndRecordsEachStep()
{
    QFETCH(bool, held);
    QFETCH(QString, body);
    Rig rig(held);
    // Two chunks for the first file.
    const QByteArray first = QByteArray(TUSUploader::chunkSize + 1000, 'a');
    const QByteArray second = QByteArrayLiteral("second file");
    const UploadJob job =
        rig.queue({{QStringLiteral("mix.wav"), first}, {QStringLiteral("stems.zip"), second}});

    // What the state file says about the first file whenever a double hears from the processor.
    QStringList statuses;
    // Records the first file's stored status at each request either double receives, skipping
    // repeats and the final delivered state, so the list gives the steps in the order they were
    // written.
    const auto snapshot = [&](const RecordedRequest &) {
        const QueuedFile file = rig.stored(job.id).files[0];
        if (file.status != QueuedFileStatus::delivered &&
            (statuses.isEmpty() || statuses.last() != rawValue(file.status))) {
            statuses.append(rawValue(file.status));
        }
    };
    connect(&rig.client.service, &DoubleHttpServer::requestReceived, this, snapshot);
    connect(&rig.client.storage, &DoubleHttpServer::requestReceived, this, snapshot);

    rig.pass();

    const UploadJob stored = rig.stored(job.id);
    // The first request arrives while the file is still queued, and each later step is stored
    // before the request that belongs to it.
    QCOMPARE(statuses, (QStringList{"queued", "preparing", "uploading", "confirming"}));
    QCOMPARE(stored.status, UploadJobStatus::delivered);
    // The stored job's held flag follows the booking's flag set by the row.
    QCOMPARE(stored.heldForPayment, held);
    QVERIFY(!stored.errorMessage);
    for (const QueuedFile &file : stored.files) {
        QCOMPARE(file.status, QueuedFileStatus::delivered);
        QCOMPARE(file.progress, 1.0);
        QCOMPARE(file.preparedUpload->uploadedBytes, file.size);
        QVERIFY(file.preparedUpload->tusUploadUrl);
        // Delivered files lose their staged copies, and the job's folder is removed as well.
        QVERIFY(!QFileInfo::exists(rig.stagedPath(file)));
    }
    QVERIFY(!QFileInfo::exists(rig.queueRoot() + u'/' + JSONValue::uuidText(job.id)));

    const auto prepares = rig.client.service.requests("POST", preparePath);
    const auto confirms = rig.client.service.requests("POST", confirmPath);
    // One prepare and one confirm per file, two files in all.
    QCOMPARE(prepares.size(), 2);
    QCOMPARE(confirms.size(), 2);
    // The prepare sends the queued name and the staged size.
    QCOMPARE(jsonBody(prepares[0]),
             (QJsonObject{{"bookingId", 501}, {"fileName", "mix.wav"}, {"fileSize", first.size()}}));
    const PreparedUpload prepared = *stored.files[0].preparedUpload;
    // The confirm sends back the path and name the prepare answer chose, together with the queued
    // original name and size.
    QCOMPARE(jsonBody(confirms[0]), (QJsonObject{{"bookingId", 501},
                                                 {"path", prepared.path},
                                                 {"fileName", prepared.fileName},
                                                 {"originalFileName", "mix.wav"},
                                                 {"fileSize", first.size()}}));
    QCOMPARE(rig.client.storage.storedObject(FakeVelbrookService::bucket, prepared.path), first);
    QCOMPARE(
        rig.client.storage.storedObject(FakeVelbrookService::bucket, stored.files[1].preparedUpload->path),
        second);

    // One notification for the delivered job; its body depends on whether the booking is held.
    QCOMPARE(rig.notifications.posted, (QList<test::RecordingNotifications::Posted>{
                                           {QStringLiteral("Files delivered to Mara"), body}}));
    QVERIFY(rig.reports.isEmpty());
    QVERIFY(!rig.processor.isProcessing());
}

void TestUploadProcessor::sendsTheQueuedSizeAndTheServiceFileName()
{
    Rig rig;
    const QByteArray bytes(4096, 'q');
    const UploadJob job = rig.queue({{QStringLiteral("take.wav"), bytes}});
    // The service names the object itself and reports another size.
    const QString path = QStringLiteral("501/chosen/take.flac");
    // A real upload signature for the path the service chose, so the storage double accepts the
    // creation.
    const QString token = rig.client.storage.signUpload(FakeVelbrookService::bucket, path);
    const QJsonObject answer{
        {"signedUrl",
         rig.client.storage.signedStorageUrl(FakeVelbrookService::bucket, path, token).toString()},
        {"token", token},
        {"bucket", FakeVelbrookService::bucket},
        {"path", path},
        {"fileName", "take.flac"},
        {"fileSize", 999},
        {"maxBytes", 1000000},
        {"heldForPayment", false}};
    // Replaces the service's own prepare answer with one that names take.flac and claims 999
    // bytes.
    rig.client.service.script(
        "POST", preparePath,
        ScriptedAnswer::reply(200, QJsonDocument(answer).toJson(), {{"Content-Type", "application/json"}}));

    rig.pass();

    const auto creations = rig.client.storage.requests("POST", FakeStorageServer::creationPath);
    QCOMPARE(creations.size(), 1);
    // The upload is created with the staged file's real length, 4096, not the 999 the service
    // reported.
    QCOMPARE(creations[0].header("Upload-Length"), QByteArray::number(bytes.size()));
    // The content type follows the name the service chose, take.flac, not the queued take.wav.
    QCOMPARE(rig.client.storage.uploads().constFirst().metadata.value(QStringLiteral("contentType")),
             QStringLiteral("audio/flac"));
    const auto confirms = rig.client.service.requests("POST", confirmPath);
    QCOMPARE(confirms.size(), 1);
    // The confirm carries the real size, and the queued name as originalFileName.
    QCOMPARE(jsonBody(confirms[0]), (QJsonObject{{"bookingId", 501},
                                                 {"path", path},
                                                 {"fileName", "take.flac"},
                                                 {"originalFileName", "take.wav"},
                                                 {"fileSize", bytes.size()}}));
    // The service's figure is still kept, as it came, in the stored prepared upload.
    QCOMPARE(rig.stored(job.id).files[0].preparedUpload->fileSize, 999);
}

void TestUploadProcessor::failureMarksTheFirstUndeliveredFileAndRetryResumes()
{
    Rig rig;
    const QByteArray first("first");
    const QByteArray second("second file bytes");
    const QByteArray third("third");
    const UploadJob job = rig.queue({{QStringLiteral("a.wav"), first},
                                     {QStringLiteral("b.wav"), second},
                                     {QStringLiteral("c.wav"), third}});
    // The first file's chunk goes through; the second file's is refused for good.
    rig.client.storage.script("PATCH", storagePaths, ScriptedAnswer::delayed(0ms));
    // Each file fits in one chunk, so the first scripted answer belongs to a.wav and this 400
    // lands on b.wav's PATCH.
    rig.client.storage.script("PATCH", storagePaths, ScriptedAnswer::reply(400));

    rig.pass();

    UploadJob stored = rig.stored(job.id);
    const QString rejected = QStringLiteral("The upload service rejected this transfer.");
    QCOMPARE(stored.status, UploadJobStatus::failed);
    QCOMPARE(stored.errorMessage, rejected);
    QCOMPARE(stored.files[0].status, QueuedFileStatus::delivered);
    QCOMPARE(stored.files[1].status, QueuedFileStatus::failed);
    QCOMPARE(stored.files[1].errorMessage, rejected);
    // The pass stops at the failed file: c.wav is never started and carries no message.
    QCOMPARE(stored.files[2].status, QueuedFileStatus::queued);
    QVERIFY(!stored.files[2].errorMessage);
    // The failed file keeps its prepared upload and resume URL for the retry below.
    QVERIFY(stored.files[1].preparedUpload && stored.files[1].preparedUpload->tusUploadUrl);
    QCOMPARE(rig.notifications.posted, (QList<test::RecordingNotifications::Posted>{{attention, rejected}}));
    // Exactly one report, under the file delivery operation.
    QCOMPARE(rig.reports, QStringList{QStringLiteral("file_delivery")});
    // The staged copy of the failed file stays so that it can be sent again.
    QVERIFY(QFileInfo::exists(rig.stagedPath(stored.files[1])));

    // A retry starts the failed file where the server stands, without a new prepare.
    rig.retry(job.id);
    // Logs are cleared so the counts below cover the retry pass only.
    rig.client.storage.clearLog();
    rig.client.service.clearLog();
    rig.pass();

    stored = rig.stored(job.id);
    QCOMPARE(stored.status, UploadJobStatus::delivered);
    QCOMPARE(rig.client.service.requests("POST", preparePath).size(), 1); // the third file only
    const auto storageRequests = rig.client.storage.requests();
    QVERIFY(!storageRequests.isEmpty());
    QCOMPARE(storageRequests[0].method, QByteArray("HEAD"));
    // The HEAD goes to b.wav's stored resume URL.
    QCOMPARE(storageRequests[0].path, stored.files[1].preparedUpload->tusUploadUrl->path());
    QCOMPARE(
        rig.client.storage.storedObject(FakeVelbrookService::bucket, stored.files[1].preparedUpload->path),
        second);
}

void TestUploadProcessor::failureMessages_data()
{
    // Each row names a fault to set up and the message that the job, its file and the notification
    // must all carry.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("saved session gone") << "no token" << MacSessionExpired::description();
    QTest::newRow("not attached") << "not attached"
                                  << QStringLiteral(
                                         "The uploaded file could not be attached to the session.");
    QTest::newRow("outdated app") << "configuration"
                                  << QStringLiteral("This version of Velbrook for Mac needs to be updated.");
    QTest::newRow("signed address in capitals")
        << "capitalised scheme" << TUSUploadError::invalidEndpoint().message();
}

void TestUploadProcessor::failureMessages()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    // Only the no token row leaves the vault empty.
    Rig rig(false, fault != QLatin1String("no token"));
    if (fault == QLatin1String("not attached")) {
        // A well-formed confirm answer that says the file was not uploaded.
        const QJsonObject refused{{"uploaded", false},
                                  {"replayed", true},
                                  {"heldForPayment", false},
                                  {"file", QJsonObject{{"name", "x.wav"}, {"path", "501/x.wav"}}}};
        rig.client.service.script("POST", confirmPath,
                                  ScriptedAnswer::reply(200, QJsonDocument(refused).toJson(),
                                                        {{"Content-Type", "application/json"}}));
    } else if (fault == QLatin1String("configuration")) {
        // The config endpoint reports version 2, which the row expects to end in the outdated app
        // message.
        rig.client.service.setConfigurationVersion(2);
    } else if (fault == QLatin1String("capitalised scheme")) {
        const QString path = QStringLiteral("501/x.wav");
        // A correctly signed URL with only its scheme turned to capitals; fileSize 5 matches the
        // five staged bytes, so nothing else is wrong.
        const QString signedUrl = rig.client.storage.signedStorageUrl(FakeVelbrookService::bucket, path, "t")
                                      .toString()
                                      .replace(QStringLiteral("http://"), QStringLiteral("HTTP://"));
        const QJsonObject prepared{
            {"signedUrl", signedUrl}, {"token", "t"},           {"bucket", FakeVelbrookService::bucket},
            {"path", path},           {"fileName", "x.wav"},    {"fileSize", 5},
            {"maxBytes", 1 << 20},    {"heldForPayment", false}};
        rig.client.service.script("POST", preparePath,
                                  ScriptedAnswer::reply(200, QJsonDocument(prepared).toJson(),
                                                        {{"Content-Type", "application/json"}}));
    }
    const UploadJob job = rig.queue({{QStringLiteral("x.wav"), QByteArray("bytes")}});

    rig.pass();

    const UploadJob stored = rig.stored(job.id);
    if (fault == QLatin1String("capitalised scheme")) {
        // A capitalised scheme is refused before any storage request, and the prepared upload is
        // not kept.
        QVERIFY(rig.client.storage.requests().isEmpty());
        QCOMPARE(stored.files[0].preparedUpload, std::nullopt);
    }
    QCOMPARE(stored.status, UploadJobStatus::failed);
    QCOMPARE(stored.errorMessage, message);
    QCOMPARE(stored.files[0].errorMessage, message);
    QCOMPARE(rig.notifications.posted, (QList<test::RecordingNotifications::Posted>{{attention, message}}));
}

void TestUploadProcessor::expiredUploadIsPreparedAgainOnce_data()
{
    // How many creations in a row meet withdrawn signatures, and whether a single fresh prepare is
    // enough to deliver.
    QTest::addColumn<int>("expiries");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("once") << 1 << true;
    QTest::newRow("twice in a row") << 2 << false;
}

void TestUploadProcessor::expiredUploadIsPreparedAgainOnce()
{
    QFETCH(int, expiries);
    QFETCH(bool, delivered);
    Rig rig;
    const QByteArray bytes(2000, 'e');
    const UploadJob job = rig.queue({{QStringLiteral("x.wav"), bytes}});
    // A creation that arrives after its signature was withdrawn is answered 403: expired.
    int sabotaged = 0;
    connect(&rig.client.storage, &DoubleHttpServer::requestReceived, this,
            [&](const RecordedRequest &request) {
                // The hook runs as the creation POST arrives, so revoking then makes that very
                // request expired; once sabotaged reaches expiries, later creations go through.
                if (request.method == "POST" && sabotaged < expiries) {
                    ++sabotaged;
                    rig.client.storage.revokeSignatures();
                }
            });
    std::optional<QueuedFile> atSecondPrepare;
    connect(
        &rig.client.service, &DoubleHttpServer::requestReceived, this, [&](const RecordedRequest &request) {
            // The service log already holds the current request, so a count of two marks the
            // second prepare; the file's stored state at that moment is kept.
            if (request.path == preparePath && rig.client.service.requests("POST", preparePath).size() == 2) {
                atSecondPrepare = rig.stored(job.id).files[0];
            }
        });

    rig.pass();

    // Two prepares in both rows: one expiry is prepared again once, and a second expiry in a row
    // fails the job.
    QCOMPARE(rig.serviceRequests(preparePath), 2);
    QVERIFY(atSecondPrepare);
    // Before preparing again, the file is back in preparing with the expired upload and its
    // progress cleared.
    QCOMPARE(atSecondPrepare->status, QueuedFileStatus::preparing);
    QVERIFY(!atSecondPrepare->preparedUpload);
    QCOMPARE(atSecondPrepare->progress, 0.0);
    const UploadJob stored = rig.stored(job.id);
    QCOMPARE(stored.status, delivered ? UploadJobStatus::delivered : UploadJobStatus::failed);
    if (!delivered) {
        QCOMPARE(stored.errorMessage, TUSUploadError::expired().message());
        // No confirm is sent when the upload never finished.
        QCOMPARE(rig.serviceRequests(confirmPath), 0);
        // The second prepared upload stays for the next attempt.
        QVERIFY(stored.files[0].preparedUpload);
    }
}

void TestUploadProcessor::stagedCopyMustBeTheQueuedFile_data()
{
    // Each row alters the staged copy after queuing; a deleted copy gets a message naming the
    // file, and every other change gets the generic unreadable one.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    const QString unreadable = QStringLiteral("The staged file could not be read.");
    QTest::newRow("deleted") << "delete"
                             << QStringLiteral("Take 3.wav is no longer available in the upload queue.");
    QTest::newRow("dangling link") << "dangling link" << unreadable;
    QTest::newRow("link to a file of the queued size") << "link" << unreadable;
    QTest::newRow("grew after queuing") << "append" << unreadable;
    QTest::newRow("shrank after queuing") << "truncate" << unreadable;
    QTest::newRow("folder in its place") << "folder" << unreadable;
}

void TestUploadProcessor::stagedCopyMustBeTheQueuedFile()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    Rig rig;
    const QByteArray bytes("twelve bytes");
    const UploadJob job = rig.queue({{QStringLiteral("Take 3.wav"), bytes}});
    const QString staged = rig.stagedPath(job.files[0]);
    const QString elsewhere = rig.client.container.root() + QStringLiteral("/elsewhere.wav");
    // A copy with the same content outside the queue, made before the staged file is removed, so
    // the link row points at bytes of the queued size.
    QFile::copy(staged, elsewhere);
    // Append and truncate edit the staged file in place; every other row removes it first.
    if (change != QLatin1String("append") && change != QLatin1String("truncate")) {
        QVERIFY(QFile::remove(staged));
    }
    if (change == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(rig.client.container.root() + QStringLiteral("/gone.wav"), staged));
    } else if (change == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere, staged));
    } else if (change == QLatin1String("append") || change == QLatin1String("truncate")) {
        QFile file(staged);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Four more bytes give 16 against the queued 12; resizing to 4 makes the file shorter.
        QVERIFY(change == QLatin1String("append") ? file.seek(file.size()) && file.write("more") == 4
                                                  : file.resize(4));
    } else if (change == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(staged));
    }

    rig.pass();

    const UploadJob stored = rig.stored(job.id);
    QCOMPARE(stored.status, UploadJobStatus::failed);
    QCOMPARE(stored.errorMessage, message);
    QCOMPARE(stored.files[0].status, QueuedFileStatus::failed);
    QCOMPARE(stored.files[0].errorMessage, message);
    QVERIFY(!stored.files[0].preparedUpload);
    // The check happens before the prepare: no prepare reaches the service and no request reaches
    // storage.
    QCOMPARE(rig.serviceRequests(preparePath), 0);
    QVERIFY(rig.client.storage.requests().isEmpty());
    QCOMPARE(rig.notifications.posted, (QList<test::RecordingNotifications::Posted>{{attention, message}}));
}

void TestUploadProcessor::refusedResumeURLIsForgotten()
{
    Rig rig;
    const QByteArray bytes("resumable bytes");
    const UploadJob job = rig.queue({{QStringLiteral("x.wav"), bytes}});
    // Every PATCH is refused, so the first pass fails with a resume URL stored.
    rig.client.storage.script("PATCH", storagePaths, ScriptedAnswer::reply(400));
    rig.pass();
    // The stored resume URL now points at a host the uploader will not talk to.
    rig.client.store->mutate([&](CompanionState &state) {
        state.jobs[0].files[0].preparedUpload->tusUploadUrl =
            QUrl(QStringLiteral("https://elsewhere.example/storage/v1/upload/resumable/1"));
    });
    rig.retry(job.id);
    // Only the storage log is cleared; the service log keeps the first pass's prepare.
    rig.client.storage.clearLog();

    rig.pass();

    UploadJob stored = rig.stored(job.id);
    QCOMPARE(stored.status, UploadJobStatus::failed);
    QCOMPARE(stored.errorMessage, TUSUploadError::invalidEndpoint().message());
    // The foreign host is refused before any request is sent.
    QVERIFY(rig.client.storage.requests().isEmpty());
    // The bad resume URL is dropped and the offset reset, but the prepared upload is kept.
    QVERIFY(stored.files[0].preparedUpload);
    QVERIFY(!stored.files[0].preparedUpload->tusUploadUrl);
    QCOMPARE(stored.files[0].preparedUpload->uploadedBytes, 0);

    rig.retry(job.id);
    rig.pass();

    stored = rig.stored(job.id);
    QCOMPARE(stored.status, UploadJobStatus::delivered);
    // The third pass creates a fresh upload once and needs no new prepare: one prepare is counted
    // across all three passes.
    QCOMPARE(rig.client.storage.requests("POST", FakeStorageServer::creationPath).size(), 1);
    QCOMPARE(rig.serviceRequests(preparePath), 1);
}

void TestUploadProcessor::cancellationRequeuesAndStaysWithinThePass_data()
{
    // Whether the caller's token or the processor's cancelPass stops the pass.
    QTest::addColumn<bool>("byCaller");
    QTest::newRow("the caller's token") << true;
    QTest::newRow("the processor's own cancel") << false;
}

void TestUploadProcessor::cancellationRequeuesAndStaysWithinThePass()
{
    QFETCH(bool, byCaller);
    Rig rig;
    const QByteArray bytes = QByteArray(TUSUploader::chunkSize + 500, 'c');
    const UploadJob job = rig.queue({{QStringLiteral("long.wav"), bytes}});
    // A second job created a minute later, so it is picked after the first one.
    rig.queue({{QStringLiteral("later.wav"), QByteArray("later")}}, QStringLiteral("Later"), 60);
    // The second chunk is held back; the pass is cancelled while it waits.
    rig.client.storage.script("PATCH", storagePaths, ScriptedAnswer::delayed(0ms));
    rig.client.storage.script("PATCH", storagePaths, ScriptedAnswer::silent());
    // Handed to pass below; only the caller row cancels it.
    const auto caller = CancellationToken::create();
    bool cancelling = false;
    connect(&rig.client.storage, &DoubleHttpServer::requestReceived, this,
            [&](const RecordedRequest &request) {
                // The cancelling flag makes this fire once; the request log already includes the
                // current PATCH.
                if (request.method == "PATCH" && rig.client.storage.requests("PATCH").size() == 2 &&
                    !cancelling) {
                    cancelling = true;
                    // The cancel comes 50 ms after the silent second chunk arrives, while the
                    // uploader waits on it; the storage double is the timer's context.
                    QTimer::singleShot(50ms, &rig.client.storage, [&] {
                        if (byCaller) {
                            caller->cancel();
                        } else {
                            rig.processor.cancelPass();
                        }
                    });
                }
            });

    rig.pass(caller);

    UploadJob stored = rig.stored(job.id);
    // A cancelled job goes back to queued without an error, and its file stays uploading with the
    // first chunk's offset on record.
    QCOMPARE(stored.status, UploadJobStatus::queued);
    QVERIFY(!stored.errorMessage);
    const QueuedFile file = stored.files[0];
    QCOMPARE(file.status, QueuedFileStatus::uploading);
    QVERIFY(!file.errorMessage);
    QVERIFY(file.preparedUpload && file.preparedUpload->tusUploadUrl);
    QCOMPARE(file.preparedUpload->uploadedBytes, TUSUploader::chunkSize);
    QVERIFY(file.progress >= double(TUSUploader::chunkSize) / bytes.size());
    // Cancellation is neither notified nor reported.
    QVERIFY(rig.notifications.posted.isEmpty());
    QVERIFY(rig.reports.isEmpty());
    QVERIFY(!rig.processor.isProcessing());
    // cancelPass leaves the caller's token untouched.
    QCOMPARE(caller->isCancelled(), byCaller);
    // The later job was not touched by the cancelled pass.
    QCOMPARE(rig.client.store->loadState().jobs[0].status, UploadJobStatus::queued);

    // The next pass is not cancelled by the last one; it resumes at the server's offset.
    rig.client.storage.clearLog();
    rig.pass();

    stored = rig.stored(job.id);
    QCOMPARE(stored.status, UploadJobStatus::delivered);
    // The resumed pass begins by asking the server for its offset.
    QCOMPARE(rig.client.storage.requests().constFirst().method, QByteArray("HEAD"));
    QCOMPARE(rig.client.storage.storedObject(FakeVelbrookService::bucket, file.preparedUpload->path), bytes);
    // Both jobs are delivered now, one notification each.
    QCOMPARE(rig.notifications.posted.size(), 2);
}

void TestUploadProcessor::picksOldestFirstAndTakesJobsQueuedMeanwhile()
{
    Rig rig;
    // Stored order after these calls: Tie B, Tie A, Newest, Oldest (each call prepends).
    rig.queue({{QStringLiteral("o.wav"), QByteArray("o")}}, QStringLiteral("Oldest"), -100);
    rig.queue({{QStringLiteral("n.wav"), QByteArray("n")}}, QStringLiteral("Newest"), 100);
    rig.queue({{QStringLiteral("a.wav"), QByteArray("a")}}, QStringLiteral("Tie A"), 0);
    rig.queue({{QStringLiteral("b.wav"), QByteArray("b")}}, QStringLiteral("Tie B"), 0);
    // An empty job older than all the others, then marked failed: the pass must leave it alone
    // even though it is the oldest.
    UploadJob done = rig.queue({}, QStringLiteral("Already failed"), -500);
    rig.client.store->mutate([&](CompanionState &state) { state.jobs[0].status = UploadJobStatus::failed; });

    bool queuedMeanwhile = false;
    bool secondCallReturnedAtOnce = false;
    connect(
        &rig.client.service, &DoubleHttpServer::requestReceived, this, [&](const RecordedRequest &request) {
            // Only the first prepare triggers this, and only once.
            if (request.path != preparePath || queuedMeanwhile) {
                return;
            }
            queuedMeanwhile = true;
            // Queued in the middle of the pass with createdAt 50, which falls between the ties and
            // Newest.
            rig.queue({{QStringLiteral("m.wav"), QByteArray("m")}}, QStringLiteral("Meanwhile"), 50);
            // A second processQueue during a pass must return an already-finished future while the
            // first pass is still running.
            secondCallReturnedAtOnce = rig.processor.processQueue().isReady() && rig.processor.isProcessing();
        });

    rig.pass();

    QStringList order;
    for (const auto &posted : rig.notifications.posted) {
        order.append(posted.title.mid(QStringLiteral("Files delivered to ").size()));
    }
    // Oldest first by createdAt; the two ties keep their stored order, B before A; Meanwhile,
    // added during the pass, is taken in its place before Newest.
    QCOMPARE(order, (QStringList{"Oldest", "Tie B", "Tie A", "Meanwhile", "Newest"}));
    QVERIFY(secondCallReturnedAtOnce);
    // The failed job stays failed and gets no notification.
    QCOMPARE(rig.stored(done.id).status, UploadJobStatus::failed);
}

void TestUploadProcessor::jobWithNothingLeftIsDelivered()
{
    Rig rig;
    // A job with no files, older than the other one.
    const UploadJob empty = rig.queue({}, QStringLiteral("Empty"), -10);
    UploadJob finished = rig.queue({{QStringLiteral("x.wav"), QByteArray("x")}}, QStringLiteral("Finished"));
    // jobs[0] is Finished, the last one queued; its only file is marked delivered by hand.
    rig.client.store->mutate([&](CompanionState &state) {
        state.jobs[0].files[0].status = QueuedFileStatus::delivered;
        state.jobs[0].files[0].progress = 1;
    });

    rig.pass();

    QCOMPARE(rig.stored(empty.id).status, UploadJobStatus::delivered);
    QCOMPARE(rig.stored(finished.id).status, UploadJobStatus::delivered);
    QCOMPARE(rig.notifications.posted.size(), 2);
    const auto requests = rig.client.service.requests();
    // Only the config fetch reaches the service; neither job needs a prepare, a confirm or
    // storage.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].path, QStringLiteral("/api/mac/config"));
    QVERIFY(rig.client.storage.requests().isEmpty());
}

void TestUploadProcessor::unreadableStatePausesThePass()
{
    Rig rig;
    const UploadJob job = rig.queue({{QStringLiteral("x.wav"), QByteArray("x")}});
    // Corrupts the state file after the job is stored, so the pass cannot read the queue.
    rig.client.breakStateFile();

    rig.pass();

    QCOMPARE(rig.notifications.posted, (QList<test::RecordingNotifications::Posted>{
                                           {QStringLiteral("Velbrook upload paused"),
                                            QStringLiteral("The upload queue could not be read.")}}));
    QCOMPARE(rig.reports, QStringList{QStringLiteral("delivery_queue")});
    // The pass stops before any service request, even the config fetch.
    QVERIFY(rig.client.service.requests().isEmpty());
    QVERIFY(!rig.processor.isProcessing());
    // The staged file stays where it was.
    QVERIFY(QFileInfo::exists(rig.stagedPath(job.files[0])));
}

void TestUploadProcessor::progressReportsAreClamped_data()
{
    // A reported fraction and what must be stored for it: below 0 becomes 0, above 1 becomes 1,
    // and NaN becomes 0.
    QTest::addColumn<double>("reported");
    QTest::addColumn<double>("stored");
    QTest::newRow("below zero") << -0.2 << 0.0;
    QTest::newRow("above one") << 1.7 << 1.0;
    QTest::newRow("not a number") << std::nan("") << 0.0;
    QTest::newRow("within") << 0.25 << 0.25;
}

void TestUploadProcessor::progressReportsAreClamped()
{
    QFETCH(double, reported);
    QFETCH(double, stored);
    Rig rig;
    // Created ten minutes back, so a new updatedAt is visible.
    const UploadJob job =
        rig.queue({{QStringLiteral("x.wav"), QByteArray("x")}}, QStringLiteral("Mara"), -600);
    // The clock moves 30 seconds, so the updatedAt checked below must have been set by
    // persistProgress itself.
    rig.client.clock.advance(30);

    test::runSync(UploadProcessor::persistProgress(*rig.client.store, rig.client.clock, job.id,
                                                   job.files[0].id, reported));

    const UploadJob after = rig.stored(job.id);
    QCOMPARE(after.files[0].progress, stored);
    // A progress report marks both the file and the job as uploading.
    QCOMPARE(after.files[0].status, QueuedFileStatus::uploading);
    QCOMPARE(after.status, UploadJobStatus::uploading);
    QCOMPARE(after.updatedAt, rig.client.clock.now());
}

void TestUploadProcessor::reportsForAMissingJobChangeNothing()
{
    Rig rig;
    const UploadJob job = rig.queue({{QStringLiteral("x.wav"), QByteArray("x")}});
    const CompanionState before = rig.client.store->loadState();
    rig.client.clock.advance(30);
    const TUSResumeState state{QUrl(QStringLiteral("http://127.0.0.1:1/storage/v1/upload/resumable/1")), 1};

    // A job id that matches no stored job.
    test::runSync(UploadProcessor::persistResumeState(*rig.client.store, rig.client.clock,
                                                      QUuid::createUuid(), job.files[0].id, state));
    // The job exists, but no file of it has this id.
    test::runSync(UploadProcessor::persistProgress(*rig.client.store, rig.client.clock, job.id,
                                                   QUuid::createUuid(), 0.5));
    // No prepared upload yet: a resume state has nowhere to go.
    test::runSync(UploadProcessor::persistResumeState(*rig.client.store, rig.client.clock, job.id,
                                                      job.files[0].id, state));

    CompanionState after = rig.client.store->loadState();
    // None of the three writes changed the files.
    QCOMPARE(after.jobs[0].files, before.jobs[0].files);
    // A write that cannot happen is dropped quietly.
    rig.client.breakStateFile();
    // Passing means the call returns without throwing.
    test::runSync(
        UploadProcessor::persistProgress(*rig.client.store, rig.client.clock, job.id, job.files[0].id, 0.5));
}

void TestUploadProcessor::offsetWritesAreCoalescedWithinHalfASecond_data()
{
    QTest::addColumn<qint64>("millisecondsPerChunk");
    QTest::addColumn<QList<qint64>>("recordedAtEachChunk"); // in chunks
    // The first offset of an upload is written at once; the next only when half a second
    // has passed since, else it waits for a later write or the end of the upload.
    QTest::newRow("clock standing still") << qint64(0) << QList<qint64>{0, 1, 1, 1};
    // With 499 ms per chunk, offset 1 is written at 499; chunk two is answered at 998, only 499 ms
    // later, so it is held; chunk three is answered at 1497, 998 ms after, so 3 is written.
    QTest::newRow("just under half a second") << qint64(499) << QList<qint64>{0, 1, 1, 3};
    // At exactly 500 ms per chunk each answer is due, so every offset is written.
    QTest::newRow("half a second per chunk") << qint64(500) << QList<qint64>{0, 1, 2, 3};
}

void TestUploadProcessor::offsetWritesAreCoalescedWithinHalfASecond()
{
    QFETCH(qint64, millisecondsPerChunk);
    QFETCH(QList<qint64>, recordedAtEachChunk);
    Rig rig;
    // Three full chunks and 10 bytes: four PATCHes, and integer division shows the final offset as
    // 3.
    const QByteArray bytes = QByteArray(3 * TUSUploader::chunkSize + 10, 'c');
    const UploadJob job = rig.queue({{QStringLiteral("long.wav"), bytes}});
    // The offset stored when each chunk arrives, and when the job is confirmed.
    QList<qint64> recorded;
    const auto snapshot = [&](const RecordedRequest &request) {
        if (request.method == "PATCH" || request.path == confirmPath) {
            const QueuedFile file = rig.stored(job.id).files[0];
            // Offsets are recorded in whole chunks.
            recorded.append(file.preparedUpload->uploadedBytes / TUSUploader::chunkSize);
            QVERIFY(file.preparedUpload->tusUploadUrl);
            // Time passes only here, once per PATCH or confirm, so each chunk takes
            // millisecondsPerChunk.
            rig.client.clock.advanceMilliseconds(millisecondsPerChunk);
        }
    };
    connect(&rig.client.storage, &DoubleHttpServer::requestReceived, this, snapshot);
    connect(&rig.client.service, &DoubleHttpServer::requestReceived, this, snapshot);

    rig.pass();

    // The confirming step stores the final offset itself, whatever was held.
    recordedAtEachChunk.append(3);
    QCOMPARE(recorded, recordedAtEachChunk);
    QCOMPARE(rig.stored(job.id).status, UploadJobStatus::delivered);
}

void TestUploadProcessor::recorderWritesAddressesAtOnceAndHoldsTheRest()
{
    Rig rig;
    UploadJob job = rig.queue({{QStringLiteral("x.wav"), QByteArray(1000, 'x')}});
    // Gives the file a prepared upload with no resume URL, so the recorder has somewhere to write
    // addresses and offsets.
    job.files[0].preparedUpload = PreparedUpload{QUrl(QStringLiteral("http://127.0.0.1:1/sign")), {}, {}, {}, {}, 1000,
                                                 std::nullopt, 0};
    rig.client.store->updateJob(job);
    const QUrl first(QStringLiteral("http://127.0.0.1:1/storage/v1/upload/resumable/1"));
    const QUrl second(QStringLiteral("http://127.0.0.1:1/storage/v1/upload/resumable/2"));
    // Writes the state of one file of one job.
    FileProgressRecorder recorder(*rig.client.store, rig.client.clock, job.id, job.files[0].id);
    // Reads back the stored address, offset and progress of the file.
    const auto stored = [&] {
        const QueuedFile file = rig.stored(job.id).files[0];
        return std::make_tuple(file.preparedUpload->tusUploadUrl.value_or(QUrl()),
                               file.preparedUpload->uploadedBytes, file.progress);
    };
    using Stored = std::tuple<QUrl, qint64, double>;

    // A first address at offset 0, a progress report and a new offset with no time passing: all
    // three end up stored.
    test::runSync(recorder.recordResumeState({first, 0}));
    test::runSync(recorder.recordProgress(0));
    test::runSync(recorder.recordResumeState({first, 100}));
    QCOMPARE(stored(), (Stored{first, 100, 0.0}));

    // Within half a second of the last ones: held.
    rig.client.clock.advanceMilliseconds(300);
    test::runSync(recorder.recordProgress(0.1));
    test::runSync(recorder.recordResumeState({first, 200}));
    test::runSync(recorder.recordProgress(0.2));
    QCOMPARE(stored(), (Stored{first, 100, 0.0}));

    // A new upload address is written at once, with what was held.
    test::runSync(recorder.recordResumeState({second, 0}));
    QCOMPARE(stored(), (Stored{second, 0, 0.2}));

    // Not yet half a second after the last offset and progress writes: both held.
    test::runSync(recorder.recordResumeState({second, 300}));
    test::runSync(recorder.recordProgress(0.25));
    QCOMPARE(stored(), (Stored{second, 0, 0.2}));
    // Half a second after the last offset write: written, with the progress held.
    rig.client.clock.advanceMilliseconds(200);
    test::runSync(recorder.recordResumeState({second, 400}));
    QCOMPARE(stored(), (Stored{second, 400, 0.25}));
    // A progress write leaves a held offset to its own half second.
    test::runSync(recorder.recordResumeState({second, 450}));
    rig.client.clock.advanceMilliseconds(500);
    test::runSync(recorder.recordProgress(0.3));
    QCOMPARE(stored(), (Stored{second, 400, 0.3}));

    // The wall clock set back an hour (by hand, by NTP) holds nothing back: half a second
    // later the next report is written.
    rig.client.clock.set(rig.client.clock.now().addSecs(-3600));
    rig.client.clock.advanceMilliseconds(500);
    test::runSync(recorder.recordProgress(0.35));
    QCOMPARE(stored(), (Stored{second, 400, 0.35}));

    // At the end: a failed upload leaves what was held; a finished one drops it.
    test::runSync(recorder.recordProgress(0.4));
    // flush writes what was held: offset 450 and progress 0.4.
    recorder.flush();
    QCOMPARE(stored(), (Stored{second, 450, 0.4}));
    test::runSync(recorder.recordProgress(0.5));
    // discard drops the held 0.5, so the flush after it writes nothing.
    recorder.discard();
    recorder.flush();
    QCOMPARE(stored(), (Stored{second, 450, 0.4}));
}

void TestUploadProcessor::anUploadThatStopsLeavesItsLastReports_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("refused for good") << false;
    QTest::newRow("pass cancelled") << true;
}

// The clock stands still, so after the first offset every report of the upload is held
// back; the end of the upload must still leave the last of them in the state file.
void TestUploadProcessor::anUploadThatStopsLeavesItsLastReports()
{
    QFETCH(bool, cancelled);
    Rig rig;
    const qint64 size = 3 * TUSUploader::chunkSize + 10;
    const UploadJob job = rig.queue({{QStringLiteral("long.wav"), QByteArray(size, 'c')}});
    // Two chunks go through; the third is refused, or never answered while the pass is cancelled.
    rig.client.storage.script("PATCH", storagePaths, ScriptedAnswer::delayed(0ms), 2);
    // With its count of 2, the immediate answer scripted just before covers the first two PATCHes;
    // this answer covers the third.
    rig.client.storage.script("PATCH", storagePaths,
                              cancelled ? ScriptedAnswer::silent() : ScriptedAnswer::reply(400));
    connect(
        &rig.client.storage, &DoubleHttpServer::requestReceived, this, [&](const RecordedRequest &request) {
            // When the third PATCH arrives, the pass is cancelled 50 ms later while that PATCH
            // hangs.
            if (cancelled && request.method == "PATCH" && rig.client.storage.requests("PATCH").size() == 3) {
                QTimer::singleShot(50ms, &rig.client.storage, [&] { rig.processor.cancelPass(); });
            }
        });

    rig.pass();

    const UploadJob stored = rig.stored(job.id);
    QCOMPARE(stored.status, cancelled ? UploadJobStatus::queued : UploadJobStatus::failed);
    const QueuedFile file = stored.files[0];
    // Two chunks are on record, though with the clock still the second offset was held until the
    // upload ended.
    QCOMPARE(file.preparedUpload->uploadedBytes, 2 * TUSUploader::chunkSize);
    // The third chunk's body went out whole before it was refused or cut off.
    QCOMPARE(file.progress, double(3 * TUSUploader::chunkSize) / double(size));
}

void TestUploadProcessor::userMessages_data()
{
    // Each row pairs a thrown value with the message the user sees: the app's own and upload
    // protocol errors and the expired session keep their messages, while a cancellation, a
    // decoding error and a value that is not a standard exception all get the generic text.
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("message");
    const QString generic =
        QStringLiteral("The upload could not be completed. Check your connection and try again.");
    QTest::newRow("own error") << std::make_exception_ptr(VelbrookError::network(QStringLiteral("Offline.")))
                               << QStringLiteral("Offline.");
    QTest::newRow("upload protocol") << std::make_exception_ptr(TUSUploadError::offsetMismatch())
                                     << TUSUploadError::offsetMismatch().message();
    QTest::newRow("saved session gone")
        << std::make_exception_ptr(MacSessionExpired()) << MacSessionExpired::description();
    QTest::newRow("network layer's own cancel") << std::make_exception_ptr(CancellationError()) << generic;
    // The decoding error's own text is not shown to the user.
    QTest::newRow("undecodable answer")
        << std::make_exception_ptr(JSONDecodingError(QStringLiteral("token at https://x"))) << generic;
    // Anything that is not a standard exception still maps to the generic message.
    QTest::newRow("not a standard exception") << std::make_exception_ptr(42) << generic;
}

void TestUploadProcessor::userMessages()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, message);
    QCOMPARE(UploadProcessor::userMessage(error), message);
}

void TestUploadProcessor::failuresAreReportedWithTheirOwnCodes()
{
    // Each error type gets its own code in the failure report under the file delivery operation;
    // the numbers are pinned so that a change of mapping is seen.
    const auto report = [](const std::exception &error) {
        return CrashReporting::failureReport(error, QStringLiteral("file_delivery")).code;
    };
    QCOMPARE(report(TUSUploadError::rejected(500)), 0);
    QCOMPARE(report(TUSUploadError::expired()), 3);
    QCOMPARE(report(TUSUploadError::offsetMismatch()), 4);
    QCOMPARE(report(MacSessionExpired()), 1);
    QCOMPARE(report(VelbrookError::upload(QStringLiteral("x"))), 7);
}

QTEST_GUILESS_MAIN(TestUploadProcessor)
#include "TestUploadProcessor.moc"

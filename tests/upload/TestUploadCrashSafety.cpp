/*
 * Checks that an upload pass killed at an awkward moment leaves a state file that another pass can
 * resume from. Rig seeds the service doubles in this process, stages a three-chunk file of random
 * bytes and stores one job for it. The test starts the upload pass as a child process and kills it
 * when a chosen request or output line arrives. It then reads back the stored file state and runs
 * a full pass here with the same store and doubles. That resumed pass must ask the storage server
 * for its offset first, must never create a new upload or prepare again, and must deliver the
 * exact bytes once.
 */
#include "client/VelbrookClient.h"
#include "doubles/ServiceDoubles.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/store/SharedStore.h"
#include "support/MemoryTokenVault.h"
#include "support/ProcessEnd.h"
#include "support/RecordingNotifications.h"
#include "support/RunSync.h"
#include "support/TemporaryContainer.h"
#include "upload/TUSUploader.h"
#include "upload/UploadProcessor.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

using namespace velbrook;
using namespace velbrook::doubles;
using namespace std::chrono_literals;

namespace {

const QString confirmPath = QStringLiteral("/api/engineer/session-files/confirm-upload");
// Matches every path under the fake storage server's upload prefix, so a script applies to
// whichever upload URL the pass is given.
const QString storagePaths = FakeStorageServer::uploadPathPrefix + QLatin1Char('*');
// Three chunks: the kill points lie in the second chunk or after the last.
const qint64 fileSize = 2 * TUSUploader::chunkSize + 4321;

// The doubles live in this process, on wall-clock time; the pass runs in a child that
// is killed at one point and then a pass of this process finishes the job.
struct Rig {
    test::TemporaryContainer container;
    ServiceDoubles world;
    // These references bind to members of world, which is declared just before them and so is
    // built first.
    FakeAuthService &auth = world.auth;
    FakeStorageServer &storage = world.storage;
    FakeVelbrookService &service = world.service;
    QNetworkAccessManager network;
    test::MemoryTokenVault vault;
    std::unique_ptr<SharedStore> store;
    QString userId;
    AuthTokenBundle token;
    QByteArray source;
    UploadJob job;

    Rig()
    {
        // Started before anything reads an address: the child gets the service's base URL in its
        // arguments.
        world.start();
        store = std::make_unique<SharedStore>(container.containerPath());
        userId = world.seedEngineer(QStringLiteral("eng@example.com"), QStringLiteral("secret"),
                                    {.ownsStudio = true});
        world.seedBooking(501, 11, QStringLiteral("Mara"));
        // A real token pair from the auth double, expiring after the double's own access lifetime,
        // goes into the vault for the resuming pass, and the same bundle is passed to the child.
        const auto pair = auth.issueTokens(userId);
        token = AuthTokenBundle{pair.accessToken, pair.refreshToken,
                                QDateTime::currentDateTimeUtc().addSecs(auth.accessTokenLifetimeSeconds()),
                                SupabaseAuthUser{userId, QStringLiteral("eng@example.com")}};
        vault.put(token, userId);

        source.resize(fileSize);
        // Random content, fileSize / 4 words of it, so a chunk sent from the wrong offset would
        // change the stored object compared at the end.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(source.data()), fileSize / 4);
        job.id = QUuid::createUuid();
        job.accountID = userId;
        job.bookingID = 501;
        job.artistName = QStringLiteral("Mara");
        job.createdAt = QDateTime::currentDateTimeUtc();
        job.updatedAt = job.createdAt;
        QueuedFile file;
        file.id = QUuid::createUuid();
        file.originalName = QStringLiteral("mix.wav");
        // Built from the job id, the file id and the name, relative to the queue root; the file is
        // written at that place just below.
        file.stagedRelativePath =
            JSONValue::uuidText(job.id) + u'/' + JSONValue::uuidText(file.id) + "-mix.wav";
        file.size = fileSize;
        job.files = {file};
        const QString staged = store->queueRootURL().toLocalFile() + u'/' + file.stagedRelativePath;
        QDir().mkpath(QFileInfo(staged).path());
        QFile out(staged);
        if (!out.open(QIODevice::WriteOnly) || out.write(source) != fileSize) {
            qFatal("could not stage the file");
        }
        // The job goes to the head of the list; storedFile reads the first file of the first job,
        // so this must stay the only job.
        store->mutate([&](CompanionState &state) { state.jobs.prepend(job); });
    }

    QueuedFile storedFile() const { return store->loadState().jobs.constFirst().files.constFirst(); }
};

} // namespace

class TestUploadCrashSafety : public QObject {
    Q_OBJECT

private slots:
    void killedPassResumes_data();
    void killedPassResumes();
};

// Each row names a kill point, the file status the killed pass must leave and the byte count it
// must have stored. In both chunk rows only the first chunk's offset is on record: inside a chunk
// the second chunk is never answered, and after an answer the second chunk was accepted but its
// state write never happened.
void TestUploadCrashSafety::killedPassResumes_data()
{
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("statusLeft");
    QTest::addColumn<qint64>("bytesRecorded");
    QTest::newRow("inside a chunk") << "inside a chunk"
                                    << "uploading" << TUSUploader::chunkSize;
    QTest::newRow("between a chunk's answer and its state write") << "after an answer"
                                                                  << "uploading" << TUSUploader::chunkSize;
    QTest::newRow("during confirm") << "during confirm"
                                    << "confirming" << fileSize;
}

void TestUploadCrashSafety::killedPassResumes()
{
    QFETCH(QString, point);
    QFETCH(QString, statusLeft);
    QFETCH(qint64, bytesRecorded);
    Rig rig;

    QStringList arguments{rig.container.containerPath(), rig.service.baseUrl().toString()};
    // Only this run gets the extra argument; its kill waits for the child to print the line
    // chunk-answered 2.
    if (point == QLatin1String("after an answer")) {
        arguments.append(QStringLiteral("2"));
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child receives the encoded token bundle through its environment.
    environment.insert(QStringLiteral("VELBROOK_CHILD_TOKEN"), QString::fromUtf8(rig.token.encoded()));
    child.setProcessEnvironment(environment);
    // The child's error output goes straight to this process; standard output stays readable for
    // the kill line and the failure message.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);

    // The killed flag stops a second kill, because the request hooks can fire again before the
    // child is gone.
    bool killed = false;
    const auto killChild = [&] {
        if (!killed) {
            killed = true;
            child.kill();
        }
    };
    if (point == QLatin1String("inside a chunk")) {
        // The second chunk is taken in but never answered.
        rig.storage.script("PATCH", storagePaths, ScriptedAnswer::delayed(0ms));
        // The first PATCH is answered at once and the second is taken in but never answered.
        rig.storage.script("PATCH", storagePaths, ScriptedAnswer::silent());
        connect(&rig.storage, &DoubleHttpServer::requestReceived, this, [&](const RecordedRequest &request) {
            // The request log already holds the current request, so a count of two means the
            // unanswered second chunk has arrived.
            if (request.method == "PATCH" && rig.storage.requests("PATCH").size() == 2) {
                killChild();
            }
        });
    } else if (point == QLatin1String("during confirm")) {
        // The confirm is held for thirty seconds so that the kill lands while it is still
        // outstanding.
        rig.service.script("POST", confirmPath, ScriptedAnswer::delayed(30s));
        connect(&rig.service, &DoubleHttpServer::requestReceived, this, [&](const RecordedRequest &request) {
            if (request.path == confirmPath) {
                killChild();
            }
        });
    } else {
        connect(&child, &QProcess::readyReadStandardOutput, this, [&] {
            while (child.canReadLine()) {
                if (child.readLine().trimmed() == "chunk-answered 2") {
                    killChild();
                }
            }
        });
    }

    child.start(QStringLiteral(VELBROOK_UPLOAD_PASS_CHILD), arguments);
    QVERIFY(child.waitForStarted());
    // Waits up to a minute for either the kill or the child ending on its own; if the child ends
    // on its own, the next check fails and prints the child's output.
    QVERIFY(QTest::qWaitFor([&] { return killed || child.state() == QProcess::NotRunning; }, 60000));
    QVERIFY2(killed, child.readAllStandardOutput().constData());
    // Killed from the event loop, it may already have been reaped there.
    QVERIFY(test::waitUntilEnded(child, 10000));
    // A kill gives CrashExit; a normal exit would mean the child finished before the kill point.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // What the killed pass left: a state file that decodes, with the last step it stored.
    const QueuedFile left = rig.storedFile();
    QCOMPARE(rawValue(left.status), statusLeft);
    // Every kill point lies after the upload was created, so a resume URL must be on record.
    QVERIFY(left.preparedUpload && left.preparedUpload->tusUploadUrl);
    QCOMPARE(left.preparedUpload->uploadedBytes, bytesRecorded);
    if (point == QLatin1String("after an answer")) {
        // The server holds two chunks while the state records one, so the resumed pass has to
        // learn the real offset from the server.
        QCOMPARE(rig.storage.upload(*left.preparedUpload->tusUploadUrl)->offset, 2 * TUSUploader::chunkSize);
    }

    // Scripts and logs are cleared so the resuming pass gets default answers and only its own
    // requests are counted below.
    rig.storage.clearScripts();
    rig.service.clearScripts();
    rig.storage.clearLog();
    rig.service.clearLog();
    VelbrookClient client(rig.service.baseUrl(), rig.network, rig.vault, *rig.store);
    TUSUploader uploader(rig.network, {0, 0.05, 0.05});
    test::RecordingNotifications notifications;
    // Errors reported by this pass are dropped; the delivered status below is what is checked.
    UploadProcessor processor(*rig.store, client, uploader, notifications, Clock::system(),
                              [](const std::exception &, const QString &) {});
    test::runSync(processor.processQueue());

    const auto requests = rig.storage.requests();
    QVERIFY(!requests.isEmpty());
    // A HEAD comes first: the pass asks the server where the upload stands before sending
    // anything.
    QCOMPARE(requests.constFirst().method, QByteArray("HEAD"));
    // No creation POST and no prepare: the prepared upload and resume URL left by the killed pass
    // are reused in every row.
    QCOMPARE(rig.storage.requests("POST").size(), 0);
    QCOMPARE(
        rig.service.requests("POST", QStringLiteral("/api/engineer/session-files/prepare-upload")).size(), 0);
    QCOMPARE(rig.store->loadState().jobs.constFirst().status, UploadJobStatus::delivered);
    QCOMPARE(rig.storage.storedObject(FakeVelbrookService::bucket, left.preparedUpload->path), rig.source);
    // Exactly one file is on the booking after the killed pass and the resumed one.
    QCOMPARE(rig.service.booking(501)->files.size(), 1);
}

QTEST_GUILESS_MAIN(TestUploadCrashSafety)
#include "TestUploadCrashSafety.moc"

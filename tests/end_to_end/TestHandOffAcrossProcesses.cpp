#include "client/VelbrookClient.h"
#include "foundation/base/VelbrookConfiguration.h"
#include "foundation/keychain/KeychainVault.h"
#include "foundation/store/SharedStore.h"
#include "platform/UrlHandoffServer.h"
#include "share_extension/ShareCommandLine.h"
#include "share_extension/ShareStrings.h"
#include "share_extension/ShareViewModel.h"
#include "support/MakeTone.h"
#include "support/PrivateBus.h"
#include "support/QueueLockHolder.h"
#include "support/RunSync.h"
#include "support/RuntimeFolder.h"
#include "support/TemporaryContainer.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace velbrook;
using namespace velbrook::test;

namespace {

const QString wavName = QStringLiteral("Vocal take.wav");

QCoro::Task<bool> notOpened()
{
    co_return false;
}

// The development server and an Engineer signed in on it, in a container of the test's
// own; the programs started here find both through the environment.
struct SignedInWorld {
    TemporaryContainer container;
    QProcess server;
    std::unique_ptr<SharedStore> store;
    std::unique_ptr<KeychainVault> vault;
    QNetworkAccessManager network;
    std::unique_ptr<VelbrookClient> client;
    QTemporaryDir userFiles;

    bool start()
    {
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.start(QStringLiteral(VELBROOK_DEVSERVER),
                     {QStringLiteral("--info-file"), container.infoFilePath()});
        QByteArray output;
        if (!QTest::qWaitFor([&] { return (output += server.readAllStandardOutput()).contains("\nready "); },
                             20000)) {
            return false;
        }
        store = std::make_unique<SharedStore>(container.containerPath());
        vault = std::make_unique<KeychainVault>(KeychainVault::Process::shareTool);
        client =
            std::make_unique<VelbrookClient>(VelbrookConfiguration::apiBaseURL(), network, *vault, *store);
        MacAuthenticationContext context;
        context.requiresEngineerProfile = true;
        runSync(client->signIn(QStringLiteral("engineer@velbrook.test"), QStringLiteral("velbrook-demo"),
                               context));
        const QByteArray wav = makeTone(330, 2.0);
        QFile file(userFiles.filePath(wavName));
        return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
    }

    ~SignedInWorld()
    {
        server.terminate();
        server.waitForFinished(10000);
    }

    // The one job of the state file, if there is one.
    std::optional<UploadJob> job() const
    {
        const QList<UploadJob> jobs = store->loadState().jobs;
        return jobs.size() == 1 ? std::optional<UploadJob>(jobs.constFirst()) : std::nullopt;
    }

    std::optional<UploadJob> job(const QUuid &id) const
    {
        for (const UploadJob &job : store->loadState().jobs) {
            if (job.id == id) {
                return job;
            }
        }
        return std::nullopt;
    }

    // Queued from this process, as the share tool queues it, without opening any app;
    // returns the new job's id.
    QUuid queueJob()
    {
        ShareViewModel share(
            ShareCommandLine::items({QFile::encodeName(userFiles.filePath(wavName))}), *store, *client,
            [](QUrl) { return notOpened(); }, [] {}, [](std::exception_ptr) {});
        runSync(share.start());
        share.selectSession(share.sessions().constFirst());
        runSync(share.queueDelivery());
        return store->loadState().jobs.constFirst().id;
    }

    // How many files named like ours the service holds for the job's session.
    int deliveredCopies(const UploadJob &delivered)
    {
        const SessionFilesResponse files =
            runSync(client->sessionFiles(delivered.accountID, delivered.bookingID));
        return int(std::count_if(files.files.cbegin(), files.files.cend(),
                                 [](const SessionFile &file) { return file.name == wavName; }));
    }
};

// An app process with its own runtime folder (so its own hand-off socket) when given one.
void startApp(QProcess &app, const QString &runtime = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("handoff.info=true;queue.info=true"));
    if (!runtime.isEmpty()) {
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(VELBROOK_EXECUTABLE), QStringList{});
}

void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

// The share tool and the app as separate programs, as a user runs them, over the
// development server.
class TestHandOffAcrossProcesses : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!onPrivateBus()) {
            QFAIL(privateBusMissing);
        }
    }

    void init()
    {
        m_runtime = std::make_unique<RuntimeFolder>();
        qputenv("XDG_RUNTIME_DIR", m_runtime->path().toLocal8Bit());
    }

    // The share tool succeeds only once the app has the job; an app that runs but does
    // not take it leaves the job queued, and the tool says so and ends as a completed
    // request.
    void theShareToolEndsOnlyOnceTheAppHasTheJob_data()
    {
        QTest::addColumn<bool>("appAnswers");
        QTest::newRow("an app that never answers") << false;
        QTest::newRow("the real app") << true;
    }
    void theShareToolEndsOnlyOnceTheAppHasTheJob()
    {
        QFETCH(bool, appAnswers);
        SignedInWorld world;
        QVERIFY(world.start());
        const QString socketPath =
            UrlHandoffServer::socketPathFor(VelbrookConfiguration::appGroupIdentifier());

        QLocalServer silentApp;
        QByteArray silentlyRead;
        QProcess app;
        if (appAnswers) {
            startApp(app);
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socketPath), 30000);
        } else {
            QVERIFY(silentApp.listen(socketPath));
            connect(&silentApp, &QLocalServer::newConnection, &silentApp, [&] {
                QLocalSocket *socket = silentApp.nextPendingConnection();
                connect(socket, &QLocalSocket::readyRead, socket,
                        [&, socket] { silentlyRead += socket->readAll(); });
            });
        }

        // Installed as the share tool is: the app beside it.
        QTemporaryDir installed;
        const QString tool = installed.filePath(QStringLiteral("velbrook-share"));
        QVERIFY(QFile::copy(QStringLiteral(SHARE_TOOL_DRIVEN), tool));
        QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(
            QFile::link(QStringLiteral(VELBROOK_EXECUTABLE), installed.filePath(QStringLiteral("velbrook"))));
        QProcess share;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QString steps = QStringLiteral("click-first:velbrook::ShareSessionRow;click:sendButton");
        if (!appAnswers) {
            steps += QStringLiteral(";wait:queuedMessage;print:queuedMessage;key:Escape");
        }
        environment.insert(QStringLiteral("VELBROOK_SHARE_DRIVER"), steps);
        share.setProcessEnvironment(environment);
        share.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        share.start(tool, {world.userFiles.filePath(wavName)});
        QTRY_VERIFY_WITH_TIMEOUT(share.state() == QProcess::NotRunning, 90000);

        QCOMPARE(share.exitStatus(), QProcess::NormalExit);
        QCOMPARE(share.exitCode(), 0);
        QVERIFY(world.job().has_value());
        if (appAnswers) {
            // The app said so before it answered, and it answered before the tool ended.
            QVERIFY(app.readAllStandardOutput().contains("took a hand-off request"));
            QTRY_VERIFY_WITH_TIMEOUT(world.job()->status == UploadJobStatus::delivered, 60000);
            stop(app);
        } else {
            QCOMPARE(QString::fromUtf8(share.readAllStandardOutput()), ShareStrings::savedInQueue() + u'\n');
            QVERIFY(silentlyRead.contains("velbrook-mac://upload?id="));
            QCOMPARE(world.job()->status, UploadJobStatus::queued);
            const QString staged = world.store->queueRootURL().toLocalFile() + u'/' +
                                   world.job()->files.constFirst().stagedRelativePath;
            QVERIFY(QFile::exists(staged));
        }
    }

    // Two apps over one container that cannot hand over to each other (each its own
    // runtime folder): one runs the queue, the other says once that it will not upload.
    // What the share tool queues meanwhile (handed to the other app, or to none) is
    // delivered by the one that runs the queue, once.
    void oneAppAtATimeRunsTheQueueOfAContainer()
    {
        SignedInWorld world;
        QVERIFY(world.start());
        const QUuid before = world.queueJob();
        RuntimeFolder firstRuntime;
        RuntimeFolder secondRuntime;

        QProcess first;
        QProcess second;
        startApp(first, firstRuntime.path());
        startApp(second, secondRuntime.path());
        QByteArray firstSaid;
        QByteArray secondSaid;
        const auto idleOne = [&] {
            firstSaid += first.readAllStandardOutput();
            secondSaid += second.readAllStandardOutput();
            return firstSaid.contains("will not upload") != secondSaid.contains("will not upload");
        };
        QTRY_VERIFY_WITH_TIMEOUT(world.job(before)->status == UploadJobStatus::delivered, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(idleOne(), 30000);
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(second.state(), QProcess::Running);
        const QUuid beside = world.queueJob();
        QTRY_VERIFY_WITH_TIMEOUT(world.job(beside)->status == UploadJobStatus::delivered, 60000);

        // The runner ends and the other takes the queue over, where nothing waits any more.
        const bool firstRan = !firstSaid.contains("will not upload");
        QProcess &runner = firstRan ? first : second;
        QProcess &idle = firstRan ? second : first;
        QByteArray &idleSaid = firstRan ? secondSaid : firstSaid;
        stop(runner);
        QTRY_VERIFY_WITH_TIMEOUT((idleSaid += idle.readAllStandardOutput()).contains("uploads now"), 30000);
        stop(idle);
        QCOMPARE(world.job(before)->status, UploadJobStatus::delivered);
        // Both jobs carry the one file into the one session.
        QCOMPARE(world.deliveredCopies(*world.job(before)), 2);
    }

    // The app that runs the queue delivers a job that it failed and another window retried,
    // with no hand-off to tell it: found by its poll, and delivered once.
    void aFailedJobRetriedElsewhereIsDelivered()
    {
        SignedInWorld world;
        QVERIFY(world.start());
        world.queueJob();
        const QString staged = world.store->queueRootURL().toLocalFile() + u'/' +
                               world.job()->files.constFirst().stagedRelativePath;
        const QString away = world.userFiles.filePath(QStringLiteral("staged copy"));
        QVERIFY(QFile::rename(staged, away));
        RuntimeFolder runtime;
        QProcess app;
        startApp(app, runtime.path());
        QTRY_VERIFY_WITH_TIMEOUT(world.job()->status == UploadJobStatus::failed, 60000);

        QVERIFY(QFile::rename(away, staged));
        world.store->retryJob(world.job()->id);
        QTRY_VERIFY_WITH_TIMEOUT(world.job()->status == UploadJobStatus::delivered, 60000);
        stop(app);
        QCOMPARE(world.deliveredCopies(*world.job()), 1);
    }

    // An app kept from the queue by another process's lock takes the queue over on its
    // poll once that process has ended, and delivers what waited meanwhile.
    void anAppTakesTheQueueOverOnceItsHolderEnds()
    {
        SignedInWorld world;
        QVERIFY(world.start());
        world.queueJob();
        QueueLockHolder holder(world.container.containerPath());
        QCOMPARE(holder.standing(), QByteArray("held"));
        RuntimeFolder runtime;
        QProcess app;
        startApp(app, runtime.path());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += app.readAllStandardOutput()).contains("will not upload"), 30000);
        QCOMPARE(world.job()->status, UploadJobStatus::queued);

        QVERIFY(holder.letGo());
        QTRY_VERIFY_WITH_TIMEOUT(world.job()->status == UploadJobStatus::delivered, 60000);
        said += app.readAllStandardOutput();
        QVERIFY2(said.contains("uploads now"), said.constData());
        stop(app);
        QCOMPARE(world.deliveredCopies(*world.job()), 1);
    }

private:
    std::unique_ptr<RuntimeFolder> m_runtime;
};

QTEST_MAIN(TestHandOffAcrossProcesses)
#include "TestHandOffAcrossProcesses.moc"

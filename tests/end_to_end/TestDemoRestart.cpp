#include "client/MacSessionExpired.h"
#include "client/VelbrookClient.h"
#include "foundation/base/VelbrookConfiguration.h"
#include "foundation/keychain/KeychainVault.h"
#include "foundation/store/SharedStore.h"
#include "share_extension/ShareCommandLine.h"
#include "share_extension/ShareViewModel.h"
#include "support/DevServerProcess.h"
#include "support/MakeTone.h"
#include "support/PrivateBus.h"
#include "support/ProcessEnd.h"
#include "support/RunSync.h"
#include "support/RuntimeFolder.h"
#include "support/StoredJobs.h"
#include "support/TemporaryContainer.h"

#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace velbrook;
using namespace velbrook::test;

namespace {

const QString password = QStringLiteral("velbrook-demo");
const QString engineerEmail = QStringLiteral("engineer@velbrook.test");
const QString ownerEmail = QStringLiteral("owner@velbrook.test");

MacAuthenticationContext engineerSignIn()
{
    MacAuthenticationContext context;
    context.requiresEngineerProfile = true;
    return context;
}

MacAuthenticationContext ownerSignIn()
{
    MacAuthenticationContext context;
    context.requiresOwnedStudio = true;
    return context;
}

// A WAV of about `bytes`: a one-second tone over and over, under a header that counts it all.
void writeLongTake(const QString &path, qint64 bytes)
{
    const QByteArray second = makeTone(330, 1.0);
    constexpr qsizetype headerSize = 44;
    const QByteArray samples = second.mid(headerSize);
    const qint64 repeats = bytes / samples.size();
    const auto dataSize = quint32(repeats * samples.size());
    QByteArray header = second.left(headerSize);
    qToLittleEndian(quint32(36 + dataSize), header.data() + 4);
    qToLittleEndian(dataSize, header.data() + 40);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(header), headerSize);
    for (qint64 index = 0; index < repeats; ++index) {
        QCOMPARE(file.write(samples), samples.size());
    }
}

} // namespace

// The demo keeps its container from one run to the next while the development server starts
// afresh each time: what one run saved (accounts, tokens, the enrolled Studio) must still
// belong to the same people in the next.
class TestDemoRestart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!onPrivateBus()) {
            QFAIL(privateBusMissing);
        }
    }

    void aSecondRunTakesBackWhatTheFirstSaved()
    {
        TemporaryContainer container;
        KeychainVault vault(KeychainVault::Process::app);
        QNetworkAccessManager network;
        StoredAccount engineer;
        StoredAccount owner;
        qint64 studioID = 0;
        {
            DevServerProcess first(QStringLiteral(VELBROOK_DEVSERVER), container.infoFilePath());
            QVERIFY2(first.waitUntilReady(), first.output().constData());
            SharedStore store(container.containerPath());
            VelbrookClient client(VelbrookConfiguration::apiBaseURL(), network, vault, store);
            engineer = runSync(client.signIn(engineerEmail, password, engineerSignIn()));
            owner = runSync(client.signIn(ownerEmail, password, ownerSignIn()));
            QCOMPARE(owner.ownedStudios.size(), 1);
            studioID = owner.ownedStudios.constFirst().id;
            const StudioRosterResponse roster = runSync(client.studioRoster(owner.id, studioID));
            store.enrollStudio(
                EnrolledStudio{roster.studio, owner.id, roster.engineers, QDateTime::currentDateTimeUtc()});
        }

        DevServerProcess second(QStringLiteral(VELBROOK_DEVSERVER), container.infoFilePath());
        QVERIFY2(second.waitUntilReady(), second.output().constData());
        SharedStore store(container.containerPath());
        VelbrookClient client(VelbrookConfiguration::apiBaseURL(), network, vault, store);

        // The new server never issued the saved token: the account is asked to sign in
        // again, never told it belongs to someone else.
        QVERIFY_THROWS_EXCEPTION(MacSessionExpired, runSync(client.sessions(engineer, false)));
        QCOMPARE(runSync(client.unlockWithPassword(engineer, password)).id, engineer.id);
        QVERIFY(!runSync(client.sessions(engineer, false)).isEmpty());
        // Signing in again is the same account, not a second one of the same name.
        QCOMPARE(runSync(client.signIn(engineerEmail, password, engineerSignIn())).id, engineer.id);
        QCOMPARE(store.loadState().accounts.size(), 2);

        // The enrolled Studio's owner is still its owner: the roster answers, so the
        // enrolment can be refreshed and removed.
        QCOMPARE(runSync(client.unlockWithPassword(owner, password)).id, owner.id);
        QCOMPARE(runSync(client.studioRoster(owner.id, studioID)).studio.id, studioID);
        QCOMPARE(store.loadState().enrolledStudio->ownerAccountID, owner.id);
    }

    // The app is killed during an upload in one run; the next run's server, its storage on
    // the same port as the demo starts it, has forgotten that upload, and the app starts the
    // file afresh and delivers it.
    void aDeliveryCutOffInOneRunIsDeliveredInTheNext()
    {
        TemporaryContainer container;
        RuntimeFolder runtime;
        // The app's hand-off socket lives there, apart from other tests'.
        const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        const auto restoreRuntime = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", previousRuntime); });
        KeychainVault vault(KeychainVault::Process::shareTool);
        QNetworkAccessManager network;
        QTemporaryDir userFiles;
        const QString take = userFiles.filePath(QStringLiteral("Long take.wav"));
        writeLongTake(take, 120'000'000);
        QVERIFY(!QTest::currentTestFailed());

        StoredAccount engineer;
        QUuid jobID;
        quint16 storagePort = 0;
        {
            DevServerProcess first(QStringLiteral(VELBROOK_DEVSERVER), container.infoFilePath());
            QVERIFY2(first.waitUntilReady(), first.output().constData());
            storagePort = first.storagePort();
            QVERIFY(storagePort != 0);
            SharedStore store(container.containerPath());
            VelbrookClient client(VelbrookConfiguration::apiBaseURL(), network, vault, store);
            engineer = runSync(client.signIn(engineerEmail, password, engineerSignIn()));
            ShareViewModel share(
                ShareCommandLine::items({QFile::encodeName(take)}), store, client,
                [](QUrl) { return appOpened(); }, [] {}, [](std::exception_ptr) {});
            runSync(share.start());
            QCOMPARE(share.phase(), ShareViewModel::Phase::chooseSession);
            share.selectSession(share.sessions().constFirst());
            runSync(share.queueDelivery());
            jobID = *share.queuedJobID();

            QProcess velbrook;
            velbrook.start(QStringLiteral(VELBROOK_EXECUTABLE), QStringList());
            QVERIFY(velbrook.waitForStarted());
            const auto partlySent = [&] {
                const std::optional<UploadJob> job = storedJob(store, jobID);
                const auto &prepared = job->files.constFirst().preparedUpload;
                return prepared && prepared->uploadedBytes > 0;
            };
            QVERIFY(QTest::qWaitFor([&] { return partlySent() || velbrook.state() != QProcess::Running; },
                                    60000));
            velbrook.kill();
            QVERIFY(test::waitUntilEnded(velbrook, 10000));
            const QueuedFile cutOff = storedJob(store, jobID)->files.constFirst();
            QVERIFY(cutOff.status != QueuedFileStatus::delivered);
            QCOMPARE(cutOff.preparedUpload->tusUploadUrl->port(), storagePort);
        }

        DevServerProcess second(QStringLiteral(VELBROOK_DEVSERVER), container.infoFilePath(),
                                {QStringLiteral("--storage-port"), QString::number(storagePort)});
        QVERIFY2(second.waitUntilReady(), second.output().constData());
        QCOMPARE(second.storagePort(), storagePort);
        SharedStore store(container.containerPath());
        VelbrookClient client(VelbrookConfiguration::apiBaseURL(), network, vault, store);
        runSync(client.unlockWithPassword(engineer, password));

        QProcess velbrook;
        velbrook.setProcessChannelMode(QProcess::ForwardedChannels);
        velbrook.start(QStringLiteral(VELBROOK_EXECUTABLE), QStringList());
        QVERIFY(velbrook.waitForStarted());
        const auto status = [&] {
            return storedJob(store, jobID)->status;
        };
        QTRY_VERIFY_WITH_TIMEOUT(status() == UploadJobStatus::delivered ||
                                     status() == UploadJobStatus::failed ||
                                     velbrook.state() != QProcess::Running,
                                 120000);
        QCOMPARE(status(), UploadJobStatus::delivered);
        velbrook.terminate();
        QVERIFY(velbrook.waitForFinished(30000));
    }
};

QTEST_GUILESS_MAIN(TestDemoRestart)
#include "TestDemoRestart.moc"

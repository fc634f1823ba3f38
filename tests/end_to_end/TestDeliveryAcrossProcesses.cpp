/*
 * Runs the share tool's model and the real velbrook executable as two processes against the
 * development server. The model signs in, queues a wav for the first listed session and records
 * the hand-off URL instead of launching anything. The test then starts the executable with that
 * URL as its only argument. It waits until the stored job is delivered or the process stops, and
 * requires that the process is still running, the job has no error message and the staged copy is
 * gone.
 */
#include "client/VelbrookClient.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/base/VelbrookConfiguration.h"
#include "foundation/keychain/KeychainVault.h"
#include "foundation/store/SharedStore.h"
#include "share_extension/ShareCommandLine.h"
#include "share_extension/ShareViewModel.h"
#include "support/DevServerProcess.h"
#include "support/MakeTone.h"
#include "support/PrivateBus.h"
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

// The two programs as a user runs them: the development server stands in for the service,
// the share tool's model queues a job in this process, and the real `velbrook` executable
// (offscreen) is started with the hand-off URL, as the share tool starts it, and delivers.
class TestDeliveryAcrossProcesses : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!onPrivateBus()) {
            QFAIL(privateBusMissing);
        }
        // A runtime folder of its own: the app's hand-off socket lives there.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    }

    void velbrookStartedWithTheHandOffDeliversTheJob()
    {
        TemporaryContainer container;
        DevServerProcess server(QStringLiteral(VELBROOK_DEVSERVER), container.infoFilePath());
        // The server's output becomes the failure message if it never gets ready.
        QVERIFY2(server.waitUntilReady(), server.output().constData());

        SharedStore store(container.containerPath());
        KeychainVault vault(KeychainVault::Process::shareTool);
        QNetworkAccessManager network;
        VelbrookClient client(VelbrookConfiguration::apiBaseURL(), network, vault, store);
        MacAuthenticationContext context;
        context.requiresEngineerProfile = true;
        runSync(client.signIn(QStringLiteral("engineer@velbrook.test"), QStringLiteral("velbrook-demo"),
                              context));

        QTemporaryDir userFiles;
        const QString wavPath = userFiles.filePath(QStringLiteral("Vocal take.wav"));
        const QByteArray wav = makeTone(330, 2.0);
        {
            QFile file(wavPath);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size());
        }
        QList<QUrl> handOffs;
        ShareViewModel share(
            ShareCommandLine::items({QFile::encodeName(wavPath)}), store, client,
            [&handOffs](QUrl url) {
                handOffs.append(url);
                return appOpened();
            },
            [] {}, [](std::exception_ptr) {});
        runSync(share.start());
        QCOMPARE(share.phase(), ShareViewModel::Phase::chooseSession);
        QVERIFY(!share.sessions().isEmpty());
        // Any listed session will do, so the first one is taken.
        share.selectSession(share.sessions().constFirst());
        runSync(share.queueDelivery());
        QCOMPARE(handOffs.size(), 1);
        const QUuid jobID = *share.queuedJobID();
        const QString staged = store.queueRootURL().toLocalFile() + u'/' +
                               storedJob(store, jobID)->files.constFirst().stagedRelativePath;
        QVERIFY(QFile::exists(staged));

        // As the share tool's launcher starts it: the URL as the only argument, no shell.
        QProcess velbrook;
        velbrook.setProcessChannelMode(QProcess::ForwardedChannels);
        velbrook.start(QStringLiteral(VELBROOK_EXECUTABLE),
                       {handOffs.constFirst().toString(QUrl::FullyEncoded)});
        QVERIFY(velbrook.waitForStarted());
        // A job missing from the store counts as failed, which ends the wait and fails the
        // comparison that follows.
        const auto status = [&] {
            const std::optional<UploadJob> job = storedJob(store, jobID);
            return job ? job->status : UploadJobStatus::failed;
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            status() == UploadJobStatus::delivered || velbrook.state() != QProcess::Running, 60000);
        QCOMPARE(velbrook.state(), QProcess::Running);
        QCOMPARE(status(), UploadJobStatus::delivered);
        QCOMPARE(storedJob(store, jobID)->errorMessage, std::nullopt);
        QVERIFY(!QFile::exists(staged));

        // The app keeps running after delivery, so the test stops it here.
        velbrook.terminate();
        QVERIFY(velbrook.waitForFinished(10000));
    }

private:
    RuntimeFolder m_runtime;
};

QTEST_MAIN(TestDeliveryAcrossProcesses)
#include "TestDeliveryAcrossProcesses.moc"

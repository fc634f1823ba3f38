/*
 * Runs the real app against a real TUS peer, kills it with SIGTERM partway through an upload, then
 * checks that the second run resumes the upload. initTestCase starts the service doubles and the
 * peer once, and the case reuses them. The test stages a job in the shared store and scripts the
 * prepare answer so that its signed URL points at a throttled ForwardingProxy in front of the
 * peer. It then starts the executable twice, using the proxy's forwarded count both to time the
 * signal and to show that the second run did not resend the whole file.
 */
#include "client/VelbrookClient.h"
#include "doubles/ServiceDoubles.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/keychain/KeychainVault.h"
#include "foundation/store/SharedStore.h"
#include "support/ForwardingProxy.h"
#include "support/PrivateBus.h"
#include "support/RunSync.h"
#include "support/RuntimeFolder.h"
#include "support/TemporaryContainer.h"
#include "support/TusPeer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace velbrook;
using namespace velbrook::doubles;
using namespace velbrook::test;

namespace {

// The peer is started with this value, and the signed URL carries it as its token, so the two must
// stay the same.
const QString signature = QStringLiteral("signal-test-signature");
constexpr qint64 bookingID = 501;
// The unit the test reasons in, 6291456 bytes, used to size the file and to pick the moment of the
// signal.
constexpr qint64 chunk = 6 * 1024 * 1024;

// Gives the job only when the store holds exactly one; an empty store or several jobs give
// nullopt.
std::optional<UploadJob> onlyJob(const SharedStore &store)
{
    const QList<UploadJob> jobs = store.loadState().jobs;
    return jobs.size() == 1 ? std::optional<UploadJob>(jobs.constFirst()) : std::nullopt;
}

} // namespace

// The real app ended by a signal in the middle of an upload to the real TUS peer, then
// started again: it ends as Quit ends it, and the upload goes on where the storage has it.
class TestAppEndsOnSignal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!onPrivateBus()) {
            QFAIL(privateBusMissing);
        }
        // The app's runtime entries go into this folder, which lets the test check after the exit
        // that the app left nothing behind.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        if (!TusPeer::isInstalled()) {
            QFAIL("the TUS peer is not installed: run scripts/setup.sh (npm ci in tests/peer)");
        }
        QVERIFY(m_world.start());
        QVERIFY(m_peer.start(m_peerStore.path(), signature, QString::fromUtf8(m_world.auth.apiKey())));
        // Cached so each test's proxy can forward to the peer.
        m_peerPort = m_peer.port();
    }

    void sigtermDuringAnUploadEndsTheAppAndTheUploadResumes()
    {
        TemporaryContainer container(
            QJsonObject{{"VelbrookAPIBaseURL", m_world.service.baseUrl().toString()}});
        SharedStore store(container.containerPath());
        KeychainVault vault(KeychainVault::Process::app);
        QNetworkAccessManager network;
        VelbrookClient client(m_world.service.baseUrl(), network, vault, store);
        const QString userID =
            m_world.seedEngineer(QStringLiteral("signal@example.com"), QStringLiteral("secret"));
        m_world.seedBooking(bookingID, 11, QStringLiteral("Mara"));
        MacAuthenticationContext context;
        context.requiresEngineerProfile = true;
        runSync(client.signIn(QStringLiteral("signal@example.com"), QStringLiteral("secret"), context));

        // Four chunks and a bit, through a proxy slow enough that the app is still sending
        // when the signal comes.
        QByteArray bytes(4 * chunk + 12345, Qt::Uninitialized);
        // A fixed seed makes the content the same on every run.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        ForwardingProxy proxy(m_peerPort);
        // Slows the proxy to 64 KiB per tick, so the transfer lasts long enough for the signal to
        // land mid-upload.
        proxy.bytesPerTick = 64 * 1024;
        const QString object = QStringLiteral("%1/take.wav").arg(bookingID);
        // The URL names the proxy's port, not the peer's, so every upload byte passes through the
        // proxy and is counted in forwarded.
        const QUrl signedUrl(
            QStringLiteral("http://127.0.0.1:%1/storage/v1/object/upload/sign/%2/%3?token=%4")
                .arg(proxy.serverPort())
                .arg(FakeVelbrookService::bucket, object, signature));
        const QList<QPair<QByteArray, QByteArray>> json{{"Content-Type", "application/json"}};
        const QJsonObject prepared{{"signedUrl", signedUrl.toString()},
                                   {"token", signature},
                                   {"bucket", FakeVelbrookService::bucket},
                                   {"path", object},
                                   {"fileName", "take.wav"},
                                   {"fileSize", bytes.size()},
                                   {"maxBytes", bytes.size()},
                                   {"heldForPayment", false}};
        const QJsonObject confirmed{{"uploaded", true},
                                    {"replayed", false},
                                    {"heldForPayment", false},
                                    {"file", QJsonObject{{"name", "take.wav"}, {"path", object}}}};
        m_world.service.script("POST", QStringLiteral("/api/engineer/session-files/prepare-upload"),
                               ScriptedAnswer::reply(200, QJsonDocument(prepared).toJson(), json));
        m_world.service.script("POST", QStringLiteral("/api/engineer/session-files/confirm-upload"),
                               ScriptedAnswer::reply(200, QJsonDocument(confirmed).toJson(), json));

        // Staged as the share tool stages it.
        UploadJob job;
        job.id = QUuid::createUuid();
        job.accountID = userID;
        job.bookingID = bookingID;
        job.artistName = QStringLiteral("Mara");
        job.createdAt = job.updatedAt = QDateTime::currentDateTimeUtc();
        QueuedFile file;
        file.id = QUuid::createUuid();
        file.originalName = QStringLiteral("take.wav");
        file.stagedRelativePath =
            JSONValue::uuidText(job.id) + u'/' + JSONValue::uuidText(file.id) + "-take.wav";
        file.size = bytes.size();
        job.files = {file};
        const QString staged = store.queueRootURL().toLocalFile() + u'/' + file.stagedRelativePath;
        QVERIFY(QDir().mkpath(QFileInfo(staged).path()));
        {
            QFile out(staged);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        }
        // The job must be in the store before the app starts, because the app is started with no
        // hand-off URL.
        store.mutate([&](CompanionState &state) { state.jobs.prepend(job); });

        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(VELBROOK_EXECUTABLE), QStringList{});
        // Past the first chunk and into the second.
        QTRY_VERIFY_WITH_TIMEOUT(proxy.forwarded > chunk + chunk / 2, 60000);
        QCOMPARE(app.state(), QProcess::Running);
        // Sends SIGTERM to the app's pid; kill returns 0 when the signal was sent.
        QCOMPARE(::kill(pid_t(app.processId()), SIGTERM), 0);
        // Waited for in the event loop, which serves the service's stand-in meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(app.state() == QProcess::NotRunning, 30000);
        // The signal must lead to a normal exit with code 0, not a death by signal.
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        // The runtime folder must be empty, System entries such as sockets included.
        QCOMPARE(QDir(m_runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList());
        const std::optional<UploadJob> cut = onlyJob(store);
        QVERIFY(cut.has_value());
        QCOMPARE(cut->status, UploadJobStatus::uploading);
        // Confirms the signal came before the whole file had passed the proxy.
        QVERIFY(proxy.forwarded < bytes.size());

        // The next start goes on from the storage's offset, at full speed.
        proxy.bytesPerTick = 0;
        const qint64 sentBefore = proxy.forwarded;
        QProcess again;
        again.setProcessChannelMode(QProcess::ForwardedChannels);
        again.start(QStringLiteral(VELBROOK_EXECUTABLE), QStringList{});
        QTRY_VERIFY_WITH_TIMEOUT(onlyJob(store)->status == UploadJobStatus::delivered, 120000);
        again.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(again.state() == QProcess::NotRunning, 30000);
        QCOMPARE(again.exitCode(), 0);

        // Byte for byte what was staged, and not sent twice over.
        const QStringList stored = QDir(m_peerStore.path()).entryList({QStringLiteral("*")}, QDir::Files);
        QStringList uploads;
        for (const QString &name : stored) {
            // Names ending in .json are skipped, so only the upload data is counted.
            if (!name.endsWith(QStringLiteral(".json"))) {
                uploads.append(name);
            }
        }
        QCOMPARE(uploads.size(), 1);
        QFile received(m_peerStore.filePath(uploads.constFirst()));
        QVERIFY(received.open(QIODevice::ReadOnly));
        QVERIFY(received.readAll() == bytes);
        QVERIFY(proxy.forwarded - sentBefore < bytes.size());
        // Delivery removes the staged copy.
        QVERIFY(!QFile::exists(staged));
    }

private:
    RuntimeFolder m_runtime;
    // The directory where the peer keeps received uploads.
    QTemporaryDir m_peerStore;
    ServiceDoubles m_world;
    TusPeer m_peer;
    // Zero until initTestCase reads it from the started peer.
    quint16 m_peerPort = 0;
};

QTEST_MAIN(TestAppEndsOnSignal)
#include "TestAppEndsOnSignal.moc"

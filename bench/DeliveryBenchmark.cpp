// A full delivery through the upload processor (prepare, upload with every state write,
// confirm) against the bare uploader sending the same file, on the loopback TUS peer,
// with a state file of 10 KB and of 100 KB of earlier delivery receipts.
//
//   bench_delivery [--files N] [--size BYTES] [--pairs N] [--peer-store FOLDER]
//                   (default: one file of 512 MiB per job, 5 pairs per state, $TMPDIR)
//
// A job of N files goes as one delivery, its files one after another (the bare uploader
// sends the same N files in turn). Every write of a delivery rewrites the whole state
// file, the job included, so the time and CPU time per file and the peak memory of the
// delivery (resident at most above resident at its start, the process's high-water mark
// reset before it) show what a file costs as the job grows.
//
// The peer writes what it receives into FOLDER. On the disk that holds the state file,
// every fsync of a state write also waits for the peer's pending writes (ext4 commits
// them first), which a real storage service elsewhere never costs: give a folder in
// memory (/dev/shm) to measure the delivery alone.
//
// The service is the test double on loopback, scripted to sign uploads for the peer. Each
// pair runs both once, the order alternating from pair to pair after one warm-up of each;
// the figures are medians of the runs and of the per-pair ratios (bare / processor, so
// 1.0 means the processor costs nothing).

#include "BenchData.h"
#include "CleanUpWhenCutShort.h"
#include "client/VelbrookClient.h"
#include "doubles/ServiceDoubles.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/store/SharedStore.h"
#include "foundation/store/StateFileFormat.h"
#include "support/MemoryTokenVault.h"
#include "support/RecordingNotifications.h"
#include "support/RunSync.h"
#include "support/TusPeer.h"
#include "upload/TUSUploader.h"
#include "upload/UploadProcessor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

using namespace velbrook;
using namespace velbrook::bench;
using namespace velbrook::doubles;

namespace {

const QString signature = QStringLiteral("bench-signature");
const QString preparePath = QStringLiteral("/api/engineer/session-files/prepare-upload");
const QString confirmPath = QStringLiteral("/api/engineer/session-files/confirm-upload");
constexpr qint64 bookingID = 501;

QCoro::Task<> ignoreState(TUSResumeState)
{
    co_return;
}

QCoro::Task<> ignoreProgress(double)
{
    co_return;
}

void emptyFolder(const QString &path)
{
    QDir dir(path);
    for (const QString &name : dir.entryList(QDir::Files)) {
        dir.remove(name);
    }
}

// A delivered job with its receipt, as the state file keeps them.
UploadJob receipt(int n, const QString &accountID)
{
    UploadJob job;
    job.id = QUuid::createUuid();
    job.accountID = accountID;
    job.bookingID = 100000 + n;
    job.artistName = QStringLiteral("Artist %1").arg(n);
    job.studioName = QStringLiteral("North Room");
    job.sessionLabel = QStringLiteral("Mar 14 · 2:00 PM");
    job.status = UploadJobStatus::delivered;
    job.createdAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC).addSecs(n * 3600LL);
    job.updatedAt = job.createdAt.addSecs(95);
    QueuedFile file;
    file.id = QUuid::createUuid();
    file.originalName = QStringLiteral("Take %1 (final mix).wav").arg(n);
    file.stagedRelativePath = JSONValue::uuidText(job.id) + u'/' + JSONValue::uuidText(file.id) + "-take.wav";
    file.size = 1 << 28;
    file.status = QueuedFileStatus::delivered;
    file.progress = 1;
    const QString path = QStringLiteral("%1/%2.wav").arg(job.bookingID).arg(JSONValue::uuidText(file.id));
    file.preparedUpload = PreparedUpload{
        QUrl(QStringLiteral("https://project.storage.example.com/storage/v1/object/upload/sign/session-files/") + path +
             QStringLiteral("?token=eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9")),
        QStringLiteral("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJ1cmwiOiJzZXNzaW9uIn0.c2ln"),
        QStringLiteral("session-files"),
        path,
        QStringLiteral("take.wav"),
        file.size,
        QUrl(QStringLiteral("https://project.storage.example.com/storage/v1/upload/resumable/sign/%1").arg(n)),
        file.size};
    job.files = {file};
    return job;
}

// Resident at most from here on (Linux: the high-water mark is reset), as resident now.
qint64 resetPeakKiB()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
        qFatal("bench: cannot reset the peak memory");
    }
    return statusKiB("VmRSS");
}

// CPU seconds of this process so far, every thread (the peer is a process of its own).
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    // Of a delivery: resident at most above resident at its start.
    qint64 peakKiB = 0;
};

struct Bench {
    QString data;
    qint64 size = 0;
    int files = 1;
    QString peerStore;
    quint16 peerPort = 0;
    ServiceDoubles world;
    QNetworkAccessManager network;
    test::MemoryTokenVault vault;
    QString userID;
    int runs = 0;

    QUrl signedUrl(const QString &object) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/storage/v1/object/upload/sign/%2/%3?token=%4")
                        .arg(peerPort)
                        .arg(FakeVelbrookService::bucket, object, signature));
    }

    Run bare()
    {
        TUSUploader uploader(network, UploadProcessor::defaultRetryDelays);
        ++runs;
        QElapsedTimer timer;
        timer.start();
        for (int n = 0; n < files; ++n) {
            const QString object = QStringLiteral("bare/%1-%2.bin").arg(runs).arg(n);
            const TUSResumeState state = test::runSync(
                uploader.upload(QUrl::fromLocalFile(data), size, signedUrl(object), signature,
                                QString::fromUtf8(world.auth.apiKey()), FakeVelbrookService::bucket, object,
                                QStringLiteral("audio/wav"), std::nullopt, ignoreState, ignoreProgress),
                std::chrono::minutes(10));
            if (state.uploadedBytes != size) {
                qFatal("bench: the bare upload ended short");
            }
        }
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        emptyFolder(peerStore);
        return {seconds, 0, 0};
    }

    Run delivery(SharedStore &store)
    {
        const QString object = QStringLiteral("%1/take-%2.wav").arg(bookingID).arg(++runs);
        const QJsonObject prepared{{"signedUrl", signedUrl(object).toString()},
                                   {"token", signature},
                                   {"bucket", FakeVelbrookService::bucket},
                                   {"path", object},
                                   {"fileName", "take.wav"},
                                   {"fileSize", size},
                                   {"maxBytes", size},
                                   {"heldForPayment", false}};
        const QJsonObject confirmed{{"uploaded", true},
                                    {"replayed", false},
                                    {"heldForPayment", false},
                                    {"file", QJsonObject{{"name", "take.wav"}, {"path", object}}}};
        const QList<QPair<QByteArray, QByteArray>> json{{"Content-Type", "application/json"}};
        // The peer stores each upload under an address of its own, so one object name
        // serves every file.
        world.service.script("POST", preparePath, ScriptedAnswer::reply(200, QJsonDocument(prepared).toJson(), json),
                             files);
        world.service.script("POST", confirmPath, ScriptedAnswer::reply(200, QJsonDocument(confirmed).toJson(), json),
                             files);

        // Staged as the share tool stages: a file of its own in the job's folder (a second
        // link to the data, which the delivery removes).
        UploadJob job;
        job.id = QUuid::createUuid();
        job.accountID = userID;
        job.bookingID = bookingID;
        job.artistName = QStringLiteral("Mara");
        job.createdAt = QDateTime::currentDateTimeUtc();
        job.updatedAt = job.createdAt;
        for (int n = 0; n < files; ++n) {
            QueuedFile file;
            file.id = QUuid::createUuid();
            file.originalName = QStringLiteral("take %1.wav").arg(n + 1);
            file.stagedRelativePath =
                JSONValue::uuidText(job.id) + u'/' + JSONValue::uuidText(file.id) + QStringLiteral("-take.wav");
            file.size = size;
            job.files.append(file);
            const QString staged = store.queueRootURL().toLocalFile() + u'/' + file.stagedRelativePath;
            QDir().mkpath(QFileInfo(staged).path());
            if (::link(QFile::encodeName(data).constData(), QFile::encodeName(staged).constData()) != 0) {
                qFatal("bench: cannot stage the file");
            }
        }
        store.mutate([&](CompanionState &state) { state.jobs.prepend(job); });

        VelbrookClient client(world.service.baseUrl(), network, vault, store);
        TUSUploader uploader(network, UploadProcessor::defaultRetryDelays);
        test::RecordingNotifications notifications;
        UploadProcessor processor(store, client, uploader, notifications, Clock::system(),
                                  [](const std::exception &error, const QString &) {
                                      qFatal("bench: the delivery failed: %s", error.what());
                                  });
        const qint64 idleKiB = resetPeakKiB();
        const double cpuBefore = cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        test::runSync(processor.processQueue(), std::chrono::hours(2));
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpuBefore;
        const qint64 peakKiB = statusKiB("VmHWM") - idleKiB;

        // The receipt stays, as it does for the user: the state is reset to its size after.
        const CompanionState after = store.loadState();
        if (after.jobs.isEmpty() || after.jobs.first().status != UploadJobStatus::delivered) {
            qFatal("bench: the job was not delivered");
        }
        store.removeJob(job.id);
        emptyFolder(peerStore);
        return {seconds, cpu, peakKiB};
    }
};

} // namespace

int main(int argc, char **argv)
{
    cleanUpWhenCutShort();
    QCoreApplication app(argc, argv);
    qint64 size = qint64(512) << 20;
    int pairs = 5;
    int files = 1;
    QString peerStore;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--files" && i + 1 < argc) {
            files = QByteArray(argv[++i]).toInt();
        } else if (arg == "--size" && i + 1 < argc) {
            size = QByteArray(argv[++i]).toLongLong();
        } else if (arg == "--pairs" && i + 1 < argc) {
            pairs = QByteArray(argv[++i]).toInt();
        } else if (arg == "--peer-store" && i + 1 < argc) {
            peerStore = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: bench_delivery [--files N] [--size BYTES] [--pairs N] [--peer-store FOLDER]\n");
            return 2;
        }
    }
    if (size < 1 || pairs < 1 || files < 1) {
        std::fprintf(stderr, "bench: files, size and pairs must be positive\n");
        return 2;
    }

    Bench bench;
    bench.size = size;
    bench.files = files;
    TemporaryFolder work;
    TemporaryFolder peerWork(peerStore.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench-peer-XXXXXX")
                                                 : peerStore + QStringLiteral("/bench-peer-XXXXXX"));
    if (!work.isValid() || !peerWork.isValid()) {
        qFatal("bench: cannot create the work folders");
    }
    bench.data = work.filePath(QStringLiteral("upload.bin"));
    bench.peerStore = peerWork.path();
    writeData(bench.data, size);

    if (!bench.world.start()) {
        qFatal("bench: the service doubles did not start");
    }
    bench.userID = bench.world.seedEngineer(QStringLiteral("eng@example.com"), QStringLiteral("secret"),
                                            {.ownsStudio = true});
    bench.world.seedBooking(bookingID, 11, QStringLiteral("Mara"));
    const auto tokens = bench.world.auth.issueTokens(bench.userID);
    bench.vault.put(AuthTokenBundle{tokens.accessToken, tokens.refreshToken,
                                    QDateTime::currentDateTimeUtc().addSecs(24 * 3600),
                                    SupabaseAuthUser{bench.userID, QStringLiteral("eng@example.com")}},
                    bench.userID);

    // Where test::TusPeer finds tests/peer; the tests have it from CTest.
    qputenv("VELBROOK_SOURCE_DIR", VELBROOK_SOURCE_DIR);
    test::TusPeer peer;
    if (!peer.start(bench.peerStore, signature, QString::fromUtf8(bench.world.auth.apiKey()))) {
        qFatal("bench: the TUS peer did not start (run scripts/setup.sh --tests first)");
    }
    bench.peerPort = peer.port();

    std::printf("load average %s; %d file(s) of %lld bytes (%.1f MiB) per job, %d pairs per state after one "
                "warm-up, order alternating; peer store in %s\n",
                loadAverage().constData(), files, size, static_cast<double>(size) / (1024.0 * 1024.0), pairs,
                qPrintable(bench.peerStore));
    std::printf("%10s %10s %12s %12s %12s %12s %12s %12s %12s\n", "state", "bytes", "bare MiB/s", "proc MiB/s",
                "proc ms/file", "CPU ms/file", "pair ratio", "peak MiB", "of pairs");
    const double mib = static_cast<double>(size) * files / (1024.0 * 1024.0);
    const auto perFile = [&](double seconds) { return seconds * 1000 / files; };
    for (const qsizetype target : {qsizetype(10'000), qsizetype(100'000)}) {
        TemporaryFolder container;
        SharedStore store(container.path());
        store.mutate([&](CompanionState &state) {
            StoredAccount account;
            account.id = bench.userID;
            account.email = QStringLiteral("eng@example.com");
            account.displayName = QStringLiteral("Engineer");
            account.engineers = {{11, 7, QStringLiteral("North Room"), QStringLiteral("Ada"),
                                  QStringLiteral("Mix engineer"), std::nullopt}};
            account.addedAt = QDateTime::currentDateTimeUtc();
            state.accounts = {account};
            state.activeAccountID = account.id;
            for (int n = 0; StateFileFormat::encode(state).size() < target; ++n) {
                state.jobs.append(receipt(n, account.id));
            }
        });
        const qint64 stateBytes = QFileInfo(store.stateURL().toLocalFile()).size();

        bench.bare();
        bench.delivery(store);
        std::vector<double> bareTimes;
        std::vector<double> deliveryTimes;
        std::vector<double> ratios;
        std::vector<double> cpuTimes;
        std::vector<double> peaks;
        for (int pair = 0; pair < pairs; ++pair) {
            Run bare;
            Run delivery;
            if (pair % 2 == 0) {
                bare = bench.bare();
                delivery = bench.delivery(store);
            } else {
                delivery = bench.delivery(store);
                bare = bench.bare();
            }
            const double peak = static_cast<double>(delivery.peakKiB) / 1024.0;
            bareTimes.push_back(bare.seconds);
            deliveryTimes.push_back(delivery.seconds);
            cpuTimes.push_back(delivery.cpuSeconds);
            ratios.push_back(bare.seconds / delivery.seconds);
            peaks.push_back(peak);
            std::printf("%10s %10s %12.1f %12.1f %12.2f %12.2f %12.3f %12.1f %12d\n", "", "", mib / bare.seconds,
                        mib / delivery.seconds, perFile(delivery.seconds), perFile(delivery.cpuSeconds),
                        bare.seconds / delivery.seconds, peak, pair + 1);
            std::fflush(stdout);
        }
        std::printf("%10lld %10lld %12.1f %12.1f %12.2f %12.2f %12.3f %12.1f %12s\n", static_cast<long long>(target),
                    static_cast<long long>(stateBytes), mib / median(bareTimes), mib / median(deliveryTimes),
                    perFile(median(deliveryTimes)), perFile(median(cpuTimes)), median(ratios), median(peaks),
                    "median");
        std::fflush(stdout);
    }
    std::printf("load average %s at the end\n", loadAverage().constData());
    return 0;
}

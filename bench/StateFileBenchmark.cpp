// SharedStore::mutate() against a bare write of the same bytes (a temporary file
// written, fsynced and renamed over the target), at three sizes of state file.
//
//   bench_state_file [--pairs N] [--dir FOLDER]      (default: 21 pairs per size)
//
// The state is made of delivered jobs with their receipts, as it grows with use. Each
// pair runs both once, the order alternating from pair to pair after one warm-up of
// each; the figures are medians of the runs and of the per-pair ratios. The folder
// defaults to a temporary one under $TMPDIR: put it on the disk to be measured.

#include "BenchData.h"
#include "CleanUpWhenCutShort.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/store/SharedStore.h"
#include "foundation/store/StateFileFormat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velbrook;
using namespace velbrook::bench;

namespace {

UploadJob deliveredJob(int n)
{
    const QDateTime created = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC).addSecs(n * 3600LL);
    UploadJob job;
    job.id = QUuid::createUuid();
    job.accountID = QStringLiteral("7d3f0c1e-5b2a-4c8e-9f10-2a6b8c4d1e%1").arg(n % 100, 2, 10, QLatin1Char('0'));
    job.bookingID = 100000 + n;
    job.artistName = QStringLiteral("Artist %1 & the Näive Sessions").arg(n);
    job.studioName = QStringLiteral("North Room");
    job.sessionLabel = QStringLiteral("Mar 14 · 2:00 PM");
    job.status = UploadJobStatus::delivered;
    job.heldForPayment = n % 7 == 0;
    job.createdAt = created;
    job.updatedAt = created.addSecs(95);
    for (int i = 0; i < 2; ++i) {
        QueuedFile file;
        file.id = QUuid::createUuid();
        file.originalName = QStringLiteral("Take %1 (final mix).wav").arg(i + 1);
        file.stagedRelativePath =
            JSONValue::uuidText(job.id) + u'/' + JSONValue::uuidText(file.id) + QStringLiteral("-Take_final.wav");
        file.size = 48000LL * 3 * 2 * 240 + n;
        file.status = QueuedFileStatus::delivered;
        file.progress = 1;
        const QString path = QStringLiteral("bookings/%1/%2.wav").arg(job.bookingID).arg(JSONValue::uuidText(file.id));
        file.preparedUpload = PreparedUpload{
            QUrl(QStringLiteral("https://project.storage.example.com/storage/v1/object/upload/sign/session-files/") +
                 path + QStringLiteral("?token=eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJ1cmwiOiJzZXNzaW9uLWZpbGVz")),
            QStringLiteral("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJ1cmwiOiJzZXNzaW9uLWZpbGVzIn0.c2lnbmF0dXJl"),
            QStringLiteral("session-files"),
            path,
            QStringLiteral("Take_final.wav"),
            file.size,
            QUrl(QStringLiteral("https://project.storage.example.com/storage/v1/upload/resumable/sign/") +
                 QString::number(n * 2 + i)),
            file.size};
        job.files.append(file);
    }
    return job;
}

// A state of at least `bytes` bytes: two accounts and enough delivered jobs.
CompanionState stateOfSize(qsizetype bytes)
{
    CompanionState state;
    for (int a = 0; a < 2; ++a) {
        StoredAccount account;
        account.id = QStringLiteral("user-%1").arg(a);
        account.email = QStringLiteral("engineer%1@example.com").arg(a);
        account.displayName = QStringLiteral("Engineer %1").arg(a);
        account.engineers = {{7 + a, 3, QStringLiteral("Blue Room"), QStringLiteral("Ana"),
                              QStringLiteral("Engineer"), QUrl(QStringLiteral("https://cdn.example.com/a.png"))}};
        account.addedAt = QDateTime(QDate(2025, 12, 1), QTime(8, 0), Qt::UTC);
        account.lastAuthenticatedAt = account.addedAt;
        state.accounts.append(account);
    }
    state.activeAccountID = state.accounts.first().id;
    const qsizetype perJob = StateFileFormat::encode([] {
                                 CompanionState one;
                                 one.jobs = {deliveredJob(0)};
                                 return one;
                             }())
                                 .size();
    for (int n = 0; StateFileFormat::encode(state).size() < bytes; ++n) {
        const qsizetype missing = bytes - StateFileFormat::encode(state).size();
        for (qsizetype k = std::max<qsizetype>(1, missing / perJob); k > 0; --k) {
            state.jobs.append(deliveredJob(n++));
        }
    }
    return state;
}

void bareWrite(const QByteArray &path, const QByteArray &temporary, const QByteArray &bytes)
{
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0 ||
        ::close(fd) != 0 || ::rename(temporary.constData(), path.constData()) != 0) {
        qFatal("bench: the bare write failed");
    }
}

double milliseconds(const QElapsedTimer &timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    cleanUpWhenCutShort();
    QCoreApplication app(argc, argv);
    int pairs = 21;
    QString folder;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--pairs" && i + 1 < argc) {
            pairs = QByteArray(argv[++i]).toInt();
        } else if (arg == "--dir" && i + 1 < argc) {
            folder = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_state_file [--pairs N] [--dir FOLDER]\n");
            return 2;
        }
    }
    if (pairs < 1) {
        std::fprintf(stderr, "bench: pairs must be positive\n");
        return 2;
    }
    TemporaryFolder work(folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench-state-XXXXXX")
                                          : folder + QStringLiteral("/bench-state-XXXXXX"));
    if (!work.isValid()) {
        qFatal("bench: cannot create the work folder");
    }

    std::printf("%d pairs per size after one warm-up, order alternating; medians in ms\n", pairs);
    std::printf("%10s %10s %10s %10s %12s\n", "state", "bytes", "mutate", "bare", "pair ratio");
    for (const qsizetype target : {qsizetype(10'000), qsizetype(100'000), qsizetype(1'000'000)}) {
        SharedStore store(work.filePath(QStringLiteral("c%1").arg(target)));
        const CompanionState state = stateOfSize(target);
        store.mutate([&](CompanionState &stored) { stored = state; });
        const QString statePath = store.stateURL().toLocalFile();
        const QByteArray barePath = QFile::encodeName(statePath + QStringLiteral(".bare"));
        const QByteArray bareTemporary = QFile::encodeName(statePath + QStringLiteral(".bare.tmp"));

        // The change a progress report makes: one number of one file.
        int step = 0;
        const auto mutateOnce = [&] {
            const double progress = (++step % 2) ? 0.25 : 0.5;
            store.mutate([&](CompanionState &stored) { stored.jobs[0].files[0].progress = progress; });
        };
        mutateOnce();
        QFile written(statePath);
        if (!written.open(QIODevice::ReadOnly)) {
            qFatal("bench: cannot read the state file");
        }
        const QByteArray bytes = written.readAll();
        bareWrite(barePath, bareTemporary, bytes);

        std::vector<double> mutateTimes;
        std::vector<double> bareTimes;
        std::vector<double> ratios;
        for (int pair = 0; pair < pairs; ++pair) {
            double mutateTime = 0;
            double bareTime = 0;
            for (int turn = 0; turn < 2; ++turn) {
                QElapsedTimer timer;
                if ((turn == 0) == (pair % 2 == 0)) {
                    timer.start();
                    mutateOnce();
                    mutateTime = milliseconds(timer);
                } else {
                    timer.start();
                    bareWrite(barePath, bareTemporary, bytes);
                    bareTime = milliseconds(timer);
                }
            }
            mutateTimes.push_back(mutateTime);
            bareTimes.push_back(bareTime);
            ratios.push_back(mutateTime / bareTime);
        }
        std::printf("%10lld %10lld %10.3f %10.3f %12.2f\n", static_cast<long long>(target),
                    static_cast<long long>(bytes.size()), median(mutateTimes), median(bareTimes),
                    median(ratios));
        std::fflush(stdout);
    }
    return 0;
}

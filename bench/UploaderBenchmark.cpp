// Uploads one file to the loopback TUS peer with our uploader and with tus-js-client,
// alternating, and prints wall time, throughput, CPU time and peak memory of each run.
//
//   bench_uploader [--size BYTES] [--pairs N]        (default: 1 GiB, 3 pairs)
//
// Every upload runs in a child process of its own so that its CPU time and peak
// resident memory are its alone.

#include "upload/TUSUploader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

using namespace velbrook;

namespace {

const char *const signature = "bench-signature";
const char *const apiKey = "bench-anon-key";

// Resident set size of this process now, in KiB.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

QCoro::Task<> ignoreState(TUSResumeState)
{
    co_return;
}

QCoro::Task<> ignoreProgress(double)
{
    co_return;
}

QCoro::Task<> uploadOnce(TUSUploader *uploader, QString path, qint64 size, quint16 port, int *exitCode)
{
    const QUrl storage(
        QStringLiteral("http://127.0.0.1:%1/storage/v1/object/upload/sign/session-files/bench.bin")
            .arg(port));
    try {
        QCoro::Task<TUSResumeState> upload = uploader->upload(
            QUrl::fromLocalFile(path), size, storage, QString::fromLatin1(signature),
            QString::fromLatin1(apiKey), QStringLiteral("session-files"), QStringLiteral("bench/upload.bin"),
            QStringLiteral("audio/wav"), std::nullopt, ignoreState, ignoreProgress);
        const TUSResumeState state = co_await std::move(upload);
        std::printf("%s\n", QJsonDocument(QJsonObject{{QStringLiteral("url"), state.uploadURL.toString()}})
                                .toJson(QJsonDocument::Compact)
                                .constData());
        *exitCode = state.uploadedBytes == size ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench: upload failed: %s\n", error.what());
        *exitCode = 1;
    }
    QCoreApplication::exit(*exitCode);
}

// Child: one upload with our uploader. Prints the idle resident size first.
int runChild(int argc, char **argv, const QString &path, qint64 size, quint16 port)
{
    QCoreApplication app(argc, argv);
    QNetworkAccessManager network;
    TUSUploader uploader(network, {0, 3, 5, 10, 20});
    std::fprintf(stderr, "idle-rss-kib %lld\n", residentKiB());
    int exitCode = 1;
    QTimer::singleShot(0, &app, [&] { uploadOnce(&uploader, path, size, port, &exitCode); });
    app.exec();
    return exitCode;
}

struct Figures {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    qint64 peakKiB = 0;
    qint64 idleKiB = -1;
};

// Runs a program and waits for it; wait4 gives the CPU time and peak resident size of
// that one child. Its standard error goes to `log`, which is read back afterwards.
Figures measure(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                const QString &log)
{
    std::vector<QByteArray> storage{program.toLocal8Bit()};
    for (const QString &argument : arguments) {
        storage.push_back(argument.toLocal8Bit());
    }
    std::vector<char *> argv;
    for (QByteArray &item : storage) {
        argv.push_back(item.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const QByteArray logPath = log.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 2, logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray directory = workingDirectory.toLocal8Bit();
    posix_spawn_file_actions_addchdir_np(&actions, directory.constData());

    QElapsedTimer wall;
    wall.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        qFatal("bench: cannot start %s", qPrintable(program));
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    Figures figures;
    figures.wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;

    QFile logFile(log);
    const QByteArray errors = logFile.open(QIODevice::ReadOnly) ? logFile.readAll() : QByteArray();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        qFatal("bench: %s failed: %s", qPrintable(program), errors.constData());
    }
    figures.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    figures.peakKiB = usage.ru_maxrss;
    for (const QByteArray &line : errors.split('\n')) {
        if (line.startsWith("idle-rss-kib ")) {
            figures.idleKiB = line.mid(13).toLongLong();
        }
    }
    return figures;
}

void writeData(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qFatal("bench: cannot write %s", qPrintable(path));
    }
    QByteArray block(8 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (qint64 written = 0; written < size;) {
        generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        const qint64 n = std::min<qint64>(block.size(), size - written);
        file.write(block.constData(), n);
        written += n;
    }
}

void emptyFolder(const QString &path)
{
    QDir dir(path);
    for (const QString &name : dir.entryList(QDir::Files)) {
        dir.remove(name);
    }
}

void printRow(const char *who, int run, const Figures &f, qint64 size)
{
    const double mib = static_cast<double>(size) / (1024.0 * 1024.0);
    std::printf("%-14s %3d %9.2f %9.1f %9.2f %10.1f", who, run, f.wallSeconds, mib / f.wallSeconds,
                f.cpuSeconds, static_cast<double>(f.peakKiB) / 1024.0);
    if (f.idleKiB >= 0) {
        std::printf(" %10.1f", static_cast<double>(f.peakKiB - f.idleKiB) / 1024.0);
    }
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    qint64 size = qint64(1) << 30;
    int pairs = 3;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--child" && i + 3 < argc) {
            return runChild(argc, argv, QString::fromLocal8Bit(argv[i + 1]),
                            QByteArray(argv[i + 2]).toLongLong(),
                            static_cast<quint16>(QByteArray(argv[i + 3]).toUInt()));
        }
        if (arg == "--size" && i + 1 < argc) {
            size = QByteArray(argv[++i]).toLongLong();
        } else if (arg == "--pairs" && i + 1 < argc) {
            pairs = QByteArray(argv[++i]).toInt();
        } else {
            std::fprintf(stderr, "usage: bench_uploader [--size BYTES] [--pairs N]\n");
            return 2;
        }
    }
    if (size < 1 || pairs < 1) {
        std::fprintf(stderr, "bench: size and pairs must be positive\n");
        return 2;
    }

    QCoreApplication app(argc, argv);
    const QString peerDir = QStringLiteral(VELBROOK_PEER_DIR);
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("upload.bin"));
    const QString store = work.filePath(QStringLiteral("store"));
    QDir().mkpath(store);
    writeData(data, size);

    QProcess peer;
    peer.setWorkingDirectory(peerDir);
    peer.start(QStringLiteral("node"),
               {QStringLiteral("server.js"), QStringLiteral("--dir"), store, QStringLiteral("--signature"),
                QString::fromLatin1(signature), QStringLiteral("--apikey"), QString::fromLatin1(apiKey)});
    if (!peer.waitForStarted() || !peer.waitForReadyRead(15000)) {
        qFatal("bench: the TUS peer did not start (run scripts/setup.sh first)");
    }
    const quint16 port =
        static_cast<quint16>(QJsonDocument::fromJson(peer.readLine()).object().value(u"port").toInt());
    const QString endpoint = QStringLiteral("http://127.0.0.1:%1/storage/v1/upload/resumable/sign").arg(port);

    std::printf("file %lld bytes (%.1f MiB), %d pairs, loopback peer on port %u\n", size,
                static_cast<double>(size) / (1024.0 * 1024.0), pairs, port);
    std::printf("%-14s %3s %9s %9s %9s %10s %10s\n", "uploader", "run", "wall s", "MiB/s", "CPU s",
                "peak MiB", "above idle");
    std::vector<Figures> ours;
    std::vector<Figures> theirs;
    for (int run = 1; run <= pairs; ++run) {
        ours.push_back(
            measure(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), data, QString::number(size), QString::number(port)},
                    QDir::currentPath(), work.filePath(QStringLiteral("child.log"))));
        printRow("velbrook", run, ours.back(), size);
        emptyFolder(store);
        theirs.push_back(
            measure(QStringLiteral("node"),
                    {QStringLiteral("bench-client.js"), QStringLiteral("--file"), data,
                     QStringLiteral("--endpoint"), endpoint, QStringLiteral("--signature"),
                     QString::fromLatin1(signature), QStringLiteral("--apikey"), QString::fromLatin1(apiKey)},
                    peerDir, work.filePath(QStringLiteral("child.log"))));
        printRow("tus-js-client", run, theirs.back(), size);
        emptyFolder(store);
    }

    const auto mean = [](const std::vector<Figures> &runs, auto field) {
        double total = 0;
        for (const Figures &f : runs) {
            total += field(f);
        }
        return total / static_cast<double>(runs.size());
    };
    const auto wall = [](const Figures &f) {
        return f.wallSeconds;
    };
    const auto cpu = [](const Figures &f) {
        return f.cpuSeconds;
    };
    const auto peak = [](const Figures &f) {
        return static_cast<double>(f.peakKiB) / 1024.0;
    };
    const auto aboveIdle = [](const Figures &f) {
        return static_cast<double>(f.peakKiB - f.idleKiB) / 1024.0;
    };
    const double mib = static_cast<double>(size) / (1024.0 * 1024.0);
    std::printf("\nmeans: velbrook %.2f s, %.1f MiB/s, %.2f CPU s, %.1f MiB peak (%.1f MiB above idle)\n",
                mean(ours, wall), mib / mean(ours, wall), mean(ours, cpu), mean(ours, peak),
                mean(ours, aboveIdle));
    std::printf("       tus-js-client %.2f s, %.1f MiB/s, %.2f CPU s, %.1f MiB peak\n", mean(theirs, wall),
                mib / mean(theirs, wall), mean(theirs, cpu), mean(theirs, peak));
    std::printf("ratios velbrook / tus-js-client: throughput %.2f, CPU %.2f, peak memory %.2f\n",
                mean(theirs, wall) / mean(ours, wall), mean(ours, cpu) / mean(theirs, cpu),
                mean(ours, peak) / mean(theirs, peak));

    peer.terminate();
    peer.waitForFinished(5000);
    return 0;
}

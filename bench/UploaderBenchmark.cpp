// Sends one file to the loopback TUS peer of tests/peer with our uploader, with
// tus-js-client and with a raw sender (the peer's ceiling: one request per chunk, the body
// handed to the socket straight from the page cache with sendfile), then with our
// uploader and the raw sender to a sink in this process that stores nothing. Prints every
// run, the ratios of each round and their medians.
//
//   bench_uploader [--size BYTES] [--rounds N]        (default: 1 GiB, 5 rounds)
//
// Every upload runs in a child process of its own so that its CPU time and peak resident
// memory are its alone. The peak is the child's own high-water mark (VmHWM), which it
// prints as it ends: the kernel's figure for a child (wait4's ru_maxrss) starts from the
// resident size of the parent that spawned it. One warm-up round goes first and is not counted; from round to
// round the order of the senders rotates, so none always goes first.

#include "BenchData.h"
#include "CleanUpWhenCutShort.h"
#include "support/ProcessEnd.h"
#include "support/TusPeer.h"
#include "upload/TUSUploader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>
#include <vector>

using namespace velbrook;
using namespace velbrook::bench;

namespace {

const char *const signature = "bench-signature";
const char *const apiKey = "bench-anon-key";
// The raw sender puts this path in its creation request line, tus-js-client gets it inside the
// endpoint built in main, and the sink puts it in front of "/sink" in the Location it answers
// with.
const QString creationPath = QStringLiteral("/storage/v1/upload/resumable/sign");

// Loaded into tus-js-client's node with -r: prints its peak as our children do.
const char *const nodePeakReporter = R"(process.on('exit', () => {
  const peak = /VmHWM:\s+(\d+)/.exec(require('fs').readFileSync('/proc/self/status', 'utf8'));
  process.stderr.write(`peak-rss-kib ${peak[1]}\n`);
});
)";

// The uploader takes coroutines for state and progress; these two return at once, so the child
// spends nothing on reporting beyond the upload itself.
QCoro::Task<> ignoreState(TUSResumeState)
{
    co_return;
}

QCoro::Task<> ignoreProgress(double)
{
    co_return;
}

// Awaits the whole upload and turns its end into an exit code: 0 only when the final state's
// uploaded bytes equal the file size, 1 on a short upload or on any std::exception. It then ends
// the event loop with that code.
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
        *exitCode = state.uploadedBytes == size ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench: upload failed: %s\n", error.what());
        *exitCode = 1;
    }
    // This makes app.exec() in runOurs return; the code also reaches runOurs through exitCode,
    // which is what the child process exits with.
    QCoreApplication::exit(*exitCode);
}

// Child: one upload with our uploader. Prints the idle resident size first.
int runOurs(int argc, char **argv, const QString &path, qint64 size, quint16 port)
{
    QCoreApplication app(argc, argv);
    QNetworkAccessManager network;
    TUSUploader uploader(network, {0, 3, 5, 10, 20});
    // Taken once the network manager and uploader exist but before any upload, so "above idle" in
    // main counts only what the upload adds.
    std::fprintf(stderr, "idle-rss-kib %lld\n", statusKiB("VmRSS"));
    int exitCode = 1;
    // A zero-delay timer starts the upload from inside the event loop that exec runs; exitCode
    // stays 1 unless uploadOnce reaches its end.
    QTimer::singleShot(0, &app, [&] { uploadOnce(&uploader, path, size, port, &exitCode); });
    app.exec();
    // VmHWM read after the loop ends is the child's high-water mark over the whole run; measure
    // reads this line back from the log.
    std::fprintf(stderr, "peak-rss-kib %lld\n", statusKiB("VmHWM"));
    return exitCode;
}

// Loops because send may take fewer bytes than asked, e.g. 10 bytes taken as 6 then 4.
// MSG_NOSIGNAL turns a closed connection into a failed send instead of SIGPIPE; a send of 0 or
// less returns false.
bool sendAll(int socket, const QByteArray &bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n =
            ::send(socket, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += n;
    }
    return true;
}

// Reads bytes into `pending` until it holds at least `bytes`; false when the connection ends.
bool fill(int socket, QByteArray &pending, qsizetype bytes)
{
    // Whatever arrives beyond `bytes` stays in `pending`, where the next call finds it; when
    // `pending` already holds enough, nothing is read.
    char buffer[4096];
    while (pending.size() < bytes) {
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return false;
        }
        pending.append(buffer, n);
    }
    return true;
}

// Reads one answer, skips its body (with a length or chunked) and returns its head; empty
// on failure.
QByteArray readAnswer(int socket, QByteArray &pending)
{
    // `pending` carries bytes between calls on one connection: bytes read past this answer's end
    // belong to the next answer.
    qsizetype end = -1;
    while ((end = pending.indexOf("\r\n\r\n")) < 0) {
        // Asking for one byte more than it holds makes each pass read at least once before the
        // blank line is searched for again.
        if (!fill(socket, pending, pending.size() + 1)) {
            return {};
        }
    }
    const QByteArray head = pending.left(end);
    // Removes the head and the four bytes of the blank line, leaving `pending` at the first byte
    // of the body.
    pending.remove(0, end + 4);
    qint64 bodyBytes = 0;
    bool chunked = false;
    // Header names are matched on a lowercased copy, so any case works; the value is cut from the
    // line past the name's 15 characters.
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray lower = line.toLower();
        if (lower.startsWith("content-length:")) {
            bodyBytes = line.mid(15).trimmed().toLongLong();
        } else if (lower.startsWith("transfer-encoding:") && lower.contains("chunked")) {
            chunked = true;
        }
    }
    // Each pass reads one hexadecimal size line, e.g. "1a" is 26 bytes, then takes the chunk plus
    // its CRLF. The zero-size chunk ends the loop, and its +2 takes the empty line that follows.
    while (chunked) {
        qsizetype lineEnd = -1;
        while ((lineEnd = pending.indexOf("\r\n")) < 0) {
            if (!fill(socket, pending, pending.size() + 1)) {
                return {};
            }
        }
        const qint64 chunk = pending.left(lineEnd).toLongLong(nullptr, 16);
        pending.remove(0, lineEnd + 2);
        chunked = chunk > 0;
        // The chunk and its line end; after the last chunk, the empty trailer line.
        if (!fill(socket, pending, chunk + 2)) {
            return {};
        }
        pending.remove(0, chunk + 2);
    }
    // With neither header bodyBytes stays 0 and fill returns at once, so an answer with no body
    // needs no further read.
    if (!fill(socket, pending, bodyBytes)) {
        return {};
    }
    pending.remove(0, bodyBytes);
    return head;
}

// Returns -1 when the connection fails. TCP_NODELAY sends each small request head at once, without
// waiting for the previous segment's acknowledgement.
int connectLoopback(quint16 port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        return -1;
    }
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return socket;
}

// Child: the same conversation as our uploader, on a bare socket with sendfile.
int runRaw(const QString &path, qint64 size, quint16 port)
{
    // Printed before the file and socket are opened, to match runOurs, whose idle figure comes
    // before any upload.
    std::fprintf(stderr, "idle-rss-kib %lld\n", statusKiB("VmRSS"));
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    const int socket = connectLoopback(port);
    if (file < 0 || socket < 0) {
        std::fprintf(stderr, "bench: raw sender cannot open the file or connect\n");
        return 1;
    }
    // Sent with every request: the signature and key the peer was started with, and the TUS
    // protocol version.
    const QByteArray common = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\napikey: " + apiKey +
                              "\r\nx-signature: " + signature + "\r\nTus-Resumable: 1.0.0\r\n";
    const QByteArray metadata =
        TUSUploader::encodeMetadata({{QStringLiteral("bucketName"), QStringLiteral("session-files")},
                                     {QStringLiteral("objectName"), QStringLiteral("bench/upload.bin")},
                                     {QStringLiteral("contentType"), QStringLiteral("audio/wav")},
                                     {QStringLiteral("cacheControl"), QStringLiteral("3600")}});
    // One buffer for the whole connection, since readAnswer keeps in it bytes read past each
    // answer.
    QByteArray pending;
    if (!sendAll(socket, "POST " + creationPath.toLatin1() + " HTTP/1.1\r\n" + common +
                             "Upload-Length: " + QByteArray::number(size) +
                             "\r\nUpload-Metadata: " + metadata + "\r\nContent-Length: 0\r\n\r\n")) {
        return 1;
    }
    QByteArray uploadPath;
    const QByteArray created = readAnswer(socket, pending);
    for (const QByteArray &line : created.split('\n')) {
        if (line.toLower().startsWith("location:")) {
            uploadPath = QUrl(QString::fromLatin1(line.mid(9).trimmed())).path().toLatin1();
        }
    }
    // Needs both a 201 status and a Location before any chunk is sent.
    if (!created.startsWith("HTTP/1.1 201") || uploadPath.isEmpty()) {
        std::fprintf(stderr, "bench: raw creation failed: %s\n", created.constData());
        return 1;
    }
    // Chunks of TUSUploader::chunkSize; the last one takes what is left, so a file of two and a
    // half chunks goes as two full chunks and one half chunk.
    for (qint64 offset = 0; offset < size;) {
        const qint64 length = std::min(TUSUploader::chunkSize, size - offset);
        if (!sendAll(socket, "PATCH " + uploadPath + " HTTP/1.1\r\n" + common +
                                 "Content-Type: application/offset+octet-stream\r\nUpload-Offset: " +
                                 QByteArray::number(offset) +
                                 "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n")) {
            return 1;
        }
        // sendfile moves `position` forward itself and copies from the file into the socket
        // without a user buffer; it may send less than asked, hence the loop, and a return of 0 or
        // -1 ends the run with 1.
        off_t position = offset;
        while (position < offset + length) {
            if (sendfile(socket, file, &position, static_cast<size_t>(offset + length - position)) <= 0) {
                return 1;
            }
        }
        // Every chunk waits for its 204 before the next one is sent, so one request at a time is
        // in flight.
        const QByteArray answer = readAnswer(socket, pending);
        if (!answer.startsWith("HTTP/1.1 204")) {
            std::fprintf(stderr, "bench: raw chunk failed: %s\n", answer.constData());
            return 1;
        }
        offset += length;
    }
    ::close(socket);
    ::close(file);
    std::fprintf(stderr, "peak-rss-kib %lld\n", statusKiB("VmHWM"));
    return 0;
}

// A TUS server that answers every request at once and drops every body: what our sender
// reaches when the server costs nothing. One thread per connection, in this process.
class Sink {
public:
    // Binding to port 0 on loopback lets the kernel choose a free port, which getsockname then
    // reads back into m_port.
    Sink()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 16) != 0 ||
            getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            qFatal("bench: the sink cannot listen");
        }
        m_port = ntohs(address.sin_port);
        // Accepts until accept fails, which the destructor causes by shutting the listening socket
        // down; each connection gets a detached thread of its own.
        m_accepting = std::thread([this] {
            for (;;) {
                const int connection = ::accept(m_socket, nullptr, nullptr);
                if (connection < 0) {
                    return;
                }
                // The port is captured by value, so the detached thread reads nothing from this
                // Sink after it starts.
                std::thread([connection, port = m_port] { serve(connection, port); }).detach();
            }
        });
    }

    // shutdown wakes the blocked accept so the thread can be joined before the socket is closed.
    // Connection threads are detached and are not waited for.
    ~Sink()
    {
        ::shutdown(m_socket, SHUT_RDWR);
        m_accepting.join();
        ::close(m_socket);
    }

    quint16 port() const { return m_port; }

private:
    // For each request it reads the head, takes Content-Length and Upload-Offset, discards the
    // body and answers: a POST gets 201 with a Location, anything else 204 with the offset after
    // the body, e.g. offset 0 and length 1000 give 1000.
    static void serve(int connection, quint16 port)
    {
        const int on = 1;
        setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::vector<char> buffer(1024 * 1024);
        QByteArray pending;
        for (;;) {
            qsizetype end = pending.indexOf("\r\n\r\n");
            while (end < 0) {
                const ssize_t n = ::recv(connection, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    ::close(connection);
                    return;
                }
                pending.append(buffer.data(), n);
                end = pending.indexOf("\r\n\r\n");
            }
            const QByteArray head = pending.left(end);
            pending.remove(0, end + 4);
            qint64 length = 0;
            qint64 offset = 0;
            for (const QByteArray &line : head.split('\n')) {
                const QByteArray lower = line.toLower();
                if (lower.startsWith("content-length:")) {
                    length = line.mid(15).trimmed().toLongLong();
                } else if (lower.startsWith("upload-offset:")) {
                    offset = line.mid(14).trimmed().toLongLong();
                }
            }
            // Body bytes that came in with the head are dropped first; e.g. length 1000 with 300
            // already in `pending` leaves 700 to read from the socket.
            qint64 remaining = length - std::min<qint64>(length, pending.size());
            pending.remove(0, std::min<qint64>(length, pending.size()));
            while (remaining > 0) {
                const ssize_t n = ::recv(connection, buffer.data(),
                                         static_cast<size_t>(std::min<qint64>(remaining, buffer.size())), 0);
                if (n <= 0) {
                    ::close(connection);
                    return;
                }
                remaining -= n;
            }
            QByteArray answer;
            // The Location is the creation path plus "/sink", so later requests from the sender go
            // to that path on this sink.
            if (head.startsWith("POST")) {
                answer = "HTTP/1.1 201 Created\r\nLocation: http://127.0.0.1:" + QByteArray::number(port) +
                         creationPath.toLatin1() + "/sink\r\nContent-Length: 0\r\n\r\n";
            } else {
                answer = "HTTP/1.1 204 No Content\r\nUpload-Offset: " + QByteArray::number(offset + length) +
                         "\r\nContent-Length: 0\r\n\r\n";
            }
            if (!sendAll(connection, answer)) {
                ::close(connection);
                return;
            }
        }
    }

    int m_socket = -1;
    quint16 m_port = 0;
    std::thread m_accepting;
};

// idleKiB stays -1 when the child prints no idle line, as node does; main then leaves out the
// "above idle" figures.
struct Figures {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    qint64 peakKiB = 0;
    qint64 idleKiB = -1;
};

// Runs a program and waits for it; wait4 gives the CPU time and peak resident size of
// that one child. Its standard error goes to `log`, which is read back afterwards. The
// child dies with the bench, however the bench ends.
Figures measure(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                const QString &log)
{
    // findExecutable looks the program up on PATH or takes an absolute path as it is; an empty
    // result aborts the bench.
    const QByteArray executable = QFile::encodeName(QStandardPaths::findExecutable(program));
    if (executable.isEmpty()) {
        qFatal("bench: cannot find %s", qPrintable(program));
    }
    // `storage` owns the bytes that argv points into, so it must live until execve; argv[0] is the
    // program as given.
    std::vector<QByteArray> storage{program.toLocal8Bit()};
    for (const QString &argument : arguments) {
        storage.push_back(argument.toLocal8Bit());
    }
    std::vector<char *> argv;
    for (QByteArray &item : storage) {
        argv.push_back(item.data());
    }
    argv.push_back(nullptr);
    const QByteArray logPath = QFile::encodeName(log);
    const QByteArray directory = QFile::encodeName(workingDirectory);
    // Read before fork so the child can hand its parent's pid to endWithParent.
    const pid_t parent = ::getpid();

    // The wall clock starts before fork, so the child's start and exec count toward its time.
    QElapsedTimer wall;
    wall.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Other threads run beside this one (the sink's): system calls only until exec.
        test::endWithParent(parent);
        // Standard output is thrown away; standard error goes to the log, truncated for every
        // child, so the log holds one run's lines only.
        const int out = ::open("/dev/null", O_WRONLY);
        const int err = ::open(logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(directory.constData()) != 0) {
            ::_exit(127);
        }
        ::execve(executable.constData(), argv.data(), environ);
        ::_exit(127);
    }
    if (pid < 0) {
        qFatal("bench: cannot start %s", qPrintable(program));
    }
    int status = 0;
    rusage usage{};
    // Retried only while interrupted by a signal; on success `usage` holds the figures of this
    // child alone.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    Figures figures;
    // Taken after wait4, so the child's exit is part of the wall time.
    figures.wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;

    QFile logFile(log);
    const QByteArray errors = logFile.open(QIODevice::ReadOnly) ? logFile.readAll() : QByteArray();
    // Any abnormal end or nonzero status aborts the bench and shows what the child wrote to
    // standard error.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        qFatal("bench: %s failed: %s", qPrintable(program), errors.constData());
    }
    // User plus system time, seconds and microseconds added separately, e.g. 1.4 s and 0.7 s give
    // 1 + (400000 + 700000) / 1e6 = 2.1 s.
    figures.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Reads the lines the children print as they start and end; if a line comes twice, the later
    // one wins.
    for (const QByteArray &line : errors.split('\n')) {
        if (line.startsWith("idle-rss-kib ")) {
            figures.idleKiB = line.mid(13).toLongLong();
        } else if (line.startsWith("peak-rss-kib ")) {
            figures.peakKiB = line.mid(13).toLongLong();
        }
    }
    // A peak of 0 means the child never printed its line, and every memory figure after this would
    // be meaningless.
    if (figures.peakKiB == 0) {
        qFatal("bench: %s did not report its peak memory", qPrintable(program));
    }
    return figures;
}

// Also writes back what is still dirty on that file system, so that a run does not pay
// for the writes of the run before.
void emptyFolder(const QString &path)
{
    // Removes files only; subfolders stay.
    QDir dir(path);
    for (const QString &name : dir.entryList(QDir::Files)) {
        dir.remove(name);
    }
    // syncfs writes back the whole file system that holds the folder, not just the folder.
    const int folder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        syncfs(folder);
        ::close(folder);
    }
}

// `name` is both the key under which main keeps the runs and the label in every printed row.
struct Sender {
    const char *name;
    // Runs one upload and returns its figures.
    std::function<Figures()> run;
};

} // namespace

int main(int argc, char **argv)
{
    qint64 size = qint64(1) << 30;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        // measure starts this same executable with "--child WHO PATH SIZE PORT"; "raw" picks the
        // raw sender, any other name our uploader. It is checked first, so a child parses no other
        // option.
        if (arg == "--child" && i + 4 < argc) {
            const QByteArray who = argv[i + 1];
            const QString path = QString::fromLocal8Bit(argv[i + 2]);
            const qint64 bytes = QByteArray(argv[i + 3]).toLongLong();
            const auto port = static_cast<quint16>(QByteArray(argv[i + 4]).toUInt());
            return who == "raw" ? runRaw(path, bytes, port) : runOurs(argc, argv, path, bytes, port);
        }
        if (arg == "--size" && i + 1 < argc) {
            // A value that is not a number reads as 0 and is rejected by the check below.
            size = QByteArray(argv[++i]).toLongLong();
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = QByteArray(argv[++i]).toInt();
        } else {
            std::fprintf(stderr, "usage: bench_uploader [--size BYTES] [--rounds N]\n");
            return 2;
        }
    }
    if (size < 1 || rounds < 1) {
        std::fprintf(stderr, "bench: size and rounds must be positive\n");
        return 2;
    }

    cleanUpWhenCutShort();
    QCoreApplication app(argc, argv);
    // Where test::TusPeer finds tests/peer; the tests have it from CTest.
    qputenv("VELBROOK_SOURCE_DIR", VELBROOK_SOURCE_DIR);
    const QString peerDir = test::TusPeer::directory();
    // The data file, the peer's store, the children's log and the node preload all live in this
    // one temporary folder.
    TemporaryFolder work;
    const QString data = work.filePath(QStringLiteral("upload.bin"));
    const QString store = work.filePath(QStringLiteral("store"));
    const QString log = work.filePath(QStringLiteral("child.log"));
    // Written to a file because node's -r loads a module from a path.
    const QString reporter = work.filePath(QStringLiteral("peak.cjs"));
    QDir().mkpath(store);
    writeData(data, size);
    QFile reporterFile(reporter);
    if (!reporterFile.open(QIODevice::WriteOnly) || reporterFile.write(nodePeakReporter) < 0) {
        qFatal("bench: cannot write %s", qPrintable(reporter));
    }
    reporterFile.close();
    // The store is still empty; this call is for its syncfs, which writes back the data file just
    // written so the first upload does not pay for it.
    emptyFolder(store);

    test::TusPeer peer;
    // The peer is started with the same signature and key that every sender sends.
    if (!peer.start(store, QString::fromLatin1(signature), QString::fromLatin1(apiKey))) {
        qFatal("bench: the TUS peer did not start (run scripts/setup.sh --tests first)");
    }
    const quint16 peerPort = peer.port();
    Sink sink;

    // Runs this executable in child mode as `who` against `port`, with the current folder as
    // working directory.
    const auto ourChild = [&](const char *who, quint16 port) {
        return measure(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--child"), QString::fromLatin1(who), data, QString::number(size),
                        QString::number(port)},
                       QDir::currentPath(), log);
    };
    // tus-js-client gets the full creation URL; the other senders get only the port and build the
    // path themselves.
    const QString endpoint = QStringLiteral("http://127.0.0.1:%1%2").arg(peerPort).arg(creationPath);
    // The peer keeps what it receives: emptied after every upload.
    const std::vector<Sender> senders{
        {"velbrook",
         [&] {
             const Figures f = ourChild("velbrook", peerPort);
             emptyFolder(store);
             return f;
         }},
        {"tus-js-client",
         [&] {
             // node loads the reporter before bench-client.js, so it prints a peak line as our
             // children do, but no idle line.
             const Figures f = measure(
                 QStringLiteral("node"),
                 {QStringLiteral("-r"), reporter, QStringLiteral("bench-client.js"), QStringLiteral("--file"),
                  data, QStringLiteral("--endpoint"), endpoint, QStringLiteral("--signature"),
                  QString::fromLatin1(signature), QStringLiteral("--apikey"), QString::fromLatin1(apiKey)},
                 peerDir, log);
             emptyFolder(store);
             return f;
         }},
        {"raw sender",
         [&] {
             const Figures f = ourChild("raw", peerPort);
             emptyFolder(store);
             return f;
         }},
        {"velbrook@sink",
         [&] {
             // The sink stores nothing, so the two runs against it have nothing to empty.
             return ourChild("velbrook", sink.port());
         }},
        {"raw@sink",
         [&] {
             return ourChild("raw", sink.port());
         }},
    };

    // The file size in MiB; each throughput is this divided by a run's wall time.
    const double mib = static_cast<double>(size) / (1024.0 * 1024.0);
    std::printf("file %lld bytes (%.1f MiB), %d rounds after one warm-up, peer on port %u, sink on port %u\n",
                size, mib, rounds, peerPort, sink.port());
    std::printf("load average at start: %s\n", loadAverage().constData());
    std::printf("%-5s %-14s %8s %9s %8s %9s %10s\n", "round", "sender", "wall s", "MiB/s", "CPU s",
                "peak MiB", "above idle");
    std::map<std::string, std::vector<Figures>> runs;
    // Runs rounds + 1 times: round 0 is the warm-up.
    for (size_t round = 0; round <= static_cast<size_t>(rounds); ++round) {
        // The three senders to the peer take turns at going first; so do the two to the sink.
        const std::vector<size_t> order{(round % 3), ((round + 1) % 3), ((round + 2) % 3), 3 + (round % 2),
                                        3 + ((round + 1) % 2)};
        // Round 1 runs the peer senders as 1, 2, 0 and the sink senders as 4, 3; round 2 as 2, 0,
        // 1 and 3, 4.
        for (const size_t index : order) {
            const Sender &sender = senders[index];
            const Figures f = sender.run();
            std::printf("%-5s %-14s %8.2f %9.1f %8.2f %9.1f",
                        round == 0 ? "warm" : std::to_string(round).c_str(), sender.name, f.wallSeconds,
                        mib / f.wallSeconds, f.cpuSeconds, static_cast<double>(f.peakKiB) / 1024.0);
            // The column is printed only for children that reported an idle size.
            if (f.idleKiB >= 0) {
                std::printf(" %10.1f", static_cast<double>(f.peakKiB - f.idleKiB) / 1024.0);
            }
            std::printf("\n");
            std::fflush(stdout);
            // The warm-up row is printed but kept out of the medians and ratios.
            if (round > 0) {
                runs[sender.name].push_back(f);
            }
        }
    }
    std::printf("load average at end: %s\n\n", loadAverage().constData());

    // Gives one value per counted run of a sender, in round order, so the values of two senders
    // line up by round.
    const auto figures = [&](const char *name, auto field) {
        std::vector<double> values;
        for (const Figures &f : runs[name]) {
            values.push_back(field(f));
        }
        return values;
    };
    const auto throughput = [mib](const Figures &f) {
        return mib / f.wallSeconds;
    };
    const auto cpu = [](const Figures &f) {
        return f.cpuSeconds;
    };
    const auto aboveIdle = [](const Figures &f) {
        return static_cast<double>(f.peakKiB - f.idleKiB) / 1024.0;
    };
    std::printf("medians:\n");
    for (const Sender &sender : senders) {
        std::printf("  %-14s %9.1f MiB/s %8.2f CPU s", sender.name, median(figures(sender.name, throughput)),
                    median(figures(sender.name, cpu)));
        // rounds is at least 1, so every sender has a run to look at here.
        if (runs[sender.name].front().idleKiB >= 0) {
            std::printf(" %7.1f MiB above idle", median(figures(sender.name, aboveIdle)));
        }
        std::printf("\n");
    }

    // Ratios of runs of the same round, taken under the same load.
    const auto ratios = [&](const char *top, const char *bottom, auto field) {
        // a[i] and b[i] come from the same round, so each ratio compares two runs made close
        // together.
        const std::vector<double> a = figures(top, field);
        const std::vector<double> b = figures(bottom, field);
        std::vector<double> result;
        for (size_t i = 0; i < a.size(); ++i) {
            result.push_back(a[i] / b[i]);
        }
        return result;
    };
    // Prints the median, then every round's ratio, then the aim; the aim is text only and is
    // compared with nothing.
    const auto printRatios = [&](const char *label, const std::vector<double> &values, const char *aim) {
        std::printf("  %-36s median %5.2f  (", label, median(values));
        for (size_t i = 0; i < values.size(); ++i) {
            std::printf("%s%.2f", i ? " " : "", values[i]);
        }
        std::printf(")  aim %s\n", aim);
    };
    std::printf("\nper-round ratios:\n");
    printRatios("throughput velbrook / raw sender", ratios("velbrook", "raw sender", throughput), ">= 0.95");
    printRatios("throughput velbrook / tus-js-client", ratios("velbrook", "tus-js-client", throughput),
                ">= 1.0");
    printRatios("throughput tus-js-client / raw sender", ratios("tus-js-client", "raw sender", throughput),
                "-");
    printRatios("CPU s velbrook / tus-js-client", ratios("velbrook", "tus-js-client", cpu), "<= 0.4");
    printRatios("throughput velbrook@sink / raw@sink", ratios("velbrook@sink", "raw@sink", throughput), "-");
    // Only our uploader against the peer is reported here, as the median over the rounds of its
    // peak minus its idle size.
    std::printf("  %-36s median %5.1f MiB  aim <= 8\n", "velbrook peak memory above idle",
                median(figures("velbrook", aboveIdle)));
    return 0;
}

#include "foundation/store/SharedStore.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace velbrook;

namespace {

// The file calls this executable makes while a recording runs, each with the path it
// acts on. The definitions below stand in for the C library's for every caller in the
// executable (the store's static library included) and pass each call on unchanged.
struct FileCalls {
    bool recording = false;
    std::thread::id thread;
    std::vector<std::pair<std::string, std::string>> calls;
};

FileCalls &fileCalls()
{
    static FileCalls calls;
    return calls;
}

std::string pathOf(int fd)
{
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    return length < 0 ? std::string() : std::string(target, size_t(length));
}

void record(const char *call, const std::string &path)
{
    FileCalls &calls = fileCalls();
    if (calls.recording && std::this_thread::get_id() == calls.thread) {
        calls.calls.emplace_back(call, path);
    }
}

} // namespace

extern "C" ssize_t write(int fd, const void *bytes, size_t count)
{
    record("write", pathOf(fd));
    return ssize_t(::syscall(SYS_write, fd, bytes, count));
}

extern "C" int fsync(int fd)
{
    record("sync", pathOf(fd));
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd)
{
    record("sync", pathOf(fd));
    return int(::syscall(SYS_fdatasync, fd));
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    record("rename", std::string(from) + " -> " + to);
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

class TestStateFileDurability : public QObject {
    Q_OBJECT

private slots:
    // A power cut must find either the old state or the new one, never an empty file: the
    // new bytes reach the disk before they replace the old ones, and the replacement is
    // made lasting by syncing the folder.
    void aChangeReachesTheDiskBeforeItReplacesTheState()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString container = QFileInfo(dir.filePath(QStringLiteral("group"))).absoluteFilePath();
        SharedStore store(container);
        store.mutate([](CompanionState &) {});
        const auto change = [](CompanionState &state) {
            StoredAccount account;
            account.id = QStringLiteral("user-1");
            account.email = QStringLiteral("ana@example.com");
            account.addedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
            state.accounts.append(account);
        };

        FileCalls &calls = fileCalls();
        calls.calls.clear();
        calls.thread = std::this_thread::get_id();
        calls.recording = true;
        store.mutate(change);
        calls.recording = false;

        // Inside the container, temporary files named by their pattern, repeats of one call
        // on one path folded.
        const std::string root = QFile::encodeName(container).toStdString();
        const std::string temporary = root + "/.companion-state.json.";
        QStringList seen;
        for (auto [call, path] : calls.calls) {
            for (size_t at = path.find(temporary); at != std::string::npos; at = path.find(temporary, at + 1)) {
                path.replace(at + temporary.size(), 6, "*");
            }
            if (path.rfind(root, 0) != 0) {
                continue;
            }
            const QString entry = QString::fromStdString(call + ' ' + path).replace(QString::fromStdString(root), QStringLiteral("C"));
            if (seen.isEmpty() || seen.constLast() != entry) {
                seen.append(entry);
            }
        }
        QCOMPARE(seen, (QStringList{
                           QStringLiteral("write C/.companion-state.json.*"),
                           QStringLiteral("sync C/.companion-state.json.*"),
                           QStringLiteral("rename C/.companion-state.json.* -> C/companion-state.json"),
                           QStringLiteral("sync C"),
                       }));
        QCOMPARE(store.loadState().accounts.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestStateFileDurability)
#include "TestStateFileDurability.moc"

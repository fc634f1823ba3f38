#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// What a benchmark cut short would leave: the processes it started (the TUS peer, the senders
// it measures) and its temporary folders (the peer's store, payloads of up to a GiB). On a
// normal end their destructors see to them. qFatal and an uncaught exception end in abort(),
// and SIGTERM, SIGINT, SIGHUP and SIGPIPE end the program, all without a destructor: the
// handler installed here then kills every child process and waits for it, removes the listed
// folders, and lets the signal end the program as it would have. A handler may only make
// system calls: no allocation, no Qt. SIGKILL cannot be caught: the children die with the
// program (test::endWithParent), the folders stay.
namespace velbrook::bench {

namespace cutshort {

struct Folder {
    std::atomic<bool> listed{false};
    char path[PATH_MAX] = {};
};

inline std::array<Folder, 8> folders;
inline std::atomic_flag ending = ATOMIC_FLAG_INIT;

inline void removeTree(int parent, const char *name);

// True when it found an entry to remove; one removed while the folder is read may make
// the reading skip another, so the caller reads again until it finds none.
inline bool removeEntries(int folder)
{
    bool found = false;
    alignas(dirent64) char buffer[4096];
    ::lseek(folder, 0, SEEK_SET);
    for (long n; (n = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0;) {
        for (long at = 0; at < n;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            at += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                removeTree(folder, entry->d_name);
                found = true;
            }
        }
    }
    return found;
}

inline void removeTree(int parent, const char *name)
{
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        ::unlinkat(parent, name, 0);
        return;
    }
    // Bounded: an entry that cannot be removed is found again at every pass.
    for (int pass = 0; pass < 3 && removeEntries(folder); ++pass) {
    }
    ::close(folder);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// The children of every thread, as Linux lists them in /proc (CONFIG_PROC_CHILDREN, on in
// Debian's kernels). A child waited for here cannot have been waited for elsewhere, so its
// pid names no other program.
inline void endChildren()
{
    const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) {
        return;
    }
    alignas(dirent64) char buffer[4096];
    for (long n; (n = ::syscall(SYS_getdents64, tasks, buffer, sizeof buffer)) > 0;) {
        for (long at = 0; at < n;) {
            const auto *task = reinterpret_cast<const dirent64 *>(buffer + at);
            at += task->d_reclen;
            char path[sizeof task->d_name + sizeof "/children"];
            std::strcpy(path, task->d_name);
            std::strcat(path, "/children");
            const int file = ::openat(tasks, path, O_RDONLY | O_CLOEXEC);
            if (file < 0) {
                continue;
            }
            // Space-separated decimal pids.
            char pids[4096];
            const ssize_t size = ::read(file, pids, sizeof pids);
            ::close(file);
            pid_t pid = 0;
            for (ssize_t i = 0; i <= size; ++i) {
                if (i < size && pids[i] >= '0' && pids[i] <= '9') {
                    pid = pid * 10 + (pids[i] - '0');
                } else if (pid > 0) {
                    ::kill(pid, SIGKILL);
                    while (::waitpid(pid, nullptr, __WALL) < 0 && errno == EINTR) {
                    }
                    pid = 0;
                }
            }
        }
    }
    ::close(tasks);
}

extern "C" inline void endWhatIsLeft(int signalNumber)
{
    // A second signal, taken by another thread while the first is handled, waits for the
    // first handler to end the program.
    if (ending.test_and_set()) {
        for (;;) {
            ::pause();
        }
    }
    // The children first: the peer writes into its store until it has ended.
    endChildren();
    for (const Folder &folder : folders) {
        if (folder.listed.load()) {
            removeTree(AT_FDCWD, folder.path);
        }
    }
    // Blocked while this runs, the signal ends the program as this returns.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

} // namespace cutshort

// First thing in main, before a thread starts (threads take their signal handling from the
// thread that starts them). A signal started as ignored (nohup, a script's background job)
// stays ignored.
inline void cleanUpWhenCutShort()
{
    struct sigaction action {};
    action.sa_handler = cutshort::endWhatIsLeft;
    sigemptyset(&action.sa_mask);
    const std::array handled{SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGABRT};
    for (const int signalNumber : handled) {
        sigaddset(&action.sa_mask, signalNumber);
    }
    for (const int signalNumber : handled) {
        struct sigaction before {};
        ::sigaction(signalNumber, nullptr, &before);
        if (before.sa_handler != SIG_IGN) {
            ::sigaction(signalNumber, &action, nullptr);
        }
    }
}

// A temporary folder that goes however the benchmark ends. Main thread only.
class TemporaryFolder : public QTemporaryDir {
public:
    TemporaryFolder() { list(); }
    explicit TemporaryFolder(const QString &templatePath) : QTemporaryDir(templatePath) { list(); }
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    // Removed while it is still listed.
    ~TemporaryFolder()
    {
        remove();
        if (m_slot) {
            cutshort::folders[*m_slot].listed.store(false);
        }
    }

private:
    // The path is written before the folder is marked listed, so a handler that interrupts
    // this sees the whole path or none.
    void list()
    {
        const QByteArray path = QFile::encodeName(QFileInfo(this->path()).absoluteFilePath());
        if (!isValid()) {
            return;
        }
        for (size_t slot = 0; slot < cutshort::folders.size(); ++slot) {
            cutshort::Folder &folder = cutshort::folders[slot];
            if (!folder.listed.load() && path.size() < qsizetype(sizeof folder.path)) {
                std::memcpy(folder.path, path.constData(), size_t(path.size()) + 1);
                folder.listed.store(true);
                m_slot = slot;
                return;
            }
        }
        qFatal("bench: no room to list %s for removal", path.constData());
    }

    std::optional<size_t> m_slot;
};

} // namespace velbrook::bench

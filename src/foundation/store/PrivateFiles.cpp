/*
 * Creates owner-only folders and files, reads a file whole, replaces a file by writing a temporary
 * beside it and renaming it, and removes files, folders and trees without following links.
 * writeAtomically and removeLeftoverTemporaries share one temporary name, a dot, the target's
 * name, a dot and six mkostemp characters, so the clean-up finds exactly what an interrupted write
 * left. Every failure goes through fail, which throws std::system_error with the errno captured at
 * the failing call.
 */
#include "foundation/store/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velbrook::PrivateFiles {

namespace {

constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;

// mkostemp's template: the six Xs become letters and digits.
constexpr int temporarySuffixLength = 6;

QString temporaryPrefix(const QFileInfo &target)
{
    return QStringLiteral(".") + target.fileName() + u'.';
}

// nftw runs with FTW_DEPTH, so a folder arrives as FTW_DP after its entries and rmdir finds it
// empty; a nonzero return stops the walk and becomes nftw's result.
int removeEntry(const char *path, const struct stat *, int type, struct FTW *)
{
    const int result = type == FTW_DP ? ::rmdir(path) : ::unlink(path);
    return result == 0 ? 0 : errno;
}

[[noreturn]] void fail(const char *operation, int error = errno)
{
    throw std::system_error(error, std::generic_category(), operation);
}

void makeOneFolder(const QByteArray &path)
{
    if (::mkdir(path.constData(), folderMode) == 0) {
        return;
    }
    // Saved before stat, which may overwrite errno.
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return;
    }
    // A non-folder holds the name, so ENOTDIR is reported rather than EEXIST: the folder asked for
    // does not exist.
    fail("Could not create a folder", error == EEXIST ? ENOTDIR : error);
}

} // namespace

void makeFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    qsizetype next = clean.startsWith(u'/') ? 1 : 0;
    // Makes each prefix in turn: /a/b gives /a then /a/b, and a relative a/b gives a then a/b.
    while (next <= clean.size()) {
        qsizetype slash = clean.indexOf(u'/', next);
        if (slash < 0) {
            slash = clean.size();
        }
        makeOneFolder(QFile::encodeName(clean.left(slash)));
        next = slash + 1;
    }
    const QByteArray target = QFile::encodeName(clean);
    struct stat info {};
    if (::stat(target.constData(), &info) != 0) {
        fail("Could not inspect a folder");
    }
    // Only the last folder is forced to 0700; parents that already existed keep their mode.
    if ((info.st_mode & 07777) != folderMode && ::chmod(target.constData(), folderMode) != 0) {
        fail("Could not restrict a folder to its owner");
    }
}

QByteArray readWhole(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail("Could not open the file for reading");
    }
    // Read at once into room for the whole file as it is now; one more byte shows whether
    // it grew meanwhile.
    struct stat info {};
    // A failed fstat or a reported size of 0 leaves one byte of room, and the loop below grows it
    // as needed.
    const qsizetype expected = ::fstat(fd, &info) == 0 && info.st_size > 0 ? qsizetype(info.st_size) : 0;
    QByteArray bytes(expected + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size()) {
            // Reached only when the file outgrew its fstat size: a 10-byte file gets 11 bytes of
            // room, and an eleventh byte read doubles that to 22.
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t count = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            fail("Could not read the file", error);
        }
        used += count;
    }
    ::close(fd);
    bytes.truncate(used);
    return bytes;
}

void writeAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo target(path);
    // The temporary sits in the target's folder, so the rename stays on one file system and
    // replaces the file in one step; for state.json it is .state.json.XXXXXX.
    QByteArray temporary = QFile::encodeName(target.absolutePath() + u'/' + temporaryPrefix(target) +
                                             QString(temporarySuffixLength, u'X'));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        fail("Could not create a temporary file");
    }
    auto abandon = [&](const char *operation) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        fail(operation, error);
    };
    if (::fchmod(fd, fileMode) != 0) {
        abandon("Could not restrict the temporary file to its owner");
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            abandon("Could not write the temporary file");
        }
        written += count;
    }
    // The content reaches the disk before the rename, so a crash does not leave the name on
    // unwritten data.
    if (::fsync(fd) != 0) {
        abandon("Could not flush the temporary file to disk");
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        fail("Could not close the temporary file", error);
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        fail("Could not replace the file", error);
    }
    // The new content is in place: a failure to sync the folder entry must not be
    // reported as a failed write, or callers would undo a change that happened.
    const int folder =
        ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // When the folder cannot be opened, its sync is skipped; the sync's own result is ignored for
    // the reason above.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void removeLeftoverTemporaries(const QString &path)
{
    const QFileInfo target(path);
    const QString prefix = temporaryPrefix(target);
    static const QRegularExpression suffix(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]{%1}").arg(temporarySuffixLength)));
    const QDir folder = target.absoluteDir();
    const QStringList names =
        folder.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : names) {
        // Names found with Hidden, since they begin with a dot, must end in exactly six letters or
        // digits: .state.json.a1B2c3 qualifies, .state.json.bak does not.
        if (suffix.match(name.mid(prefix.size())).hasMatch()) {
            // Leftovers cost disk space only; the write that follows is what matters.
            try {
                removeRegularFile(folder.filePath(name));
            } catch (const std::system_error &) {
            }
        }
    }
}

void protectFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) {
        fail("Could not inspect the file");
    }
    // chmod would act on a link's target, so a link found by lstat is refused with ELOOP.
    if (S_ISLNK(info.st_mode)) {
        fail("Could not restrict the file to its owner", ELOOP);
    }
    if (::chmod(name.constData(), fileMode) != 0) {
        fail("Could not restrict the file to its owner");
    }
}

void removeTree(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) {
        // Nothing at the path, or a parent that is not a folder: nothing to remove.
        if (errno == ENOENT || errno == ENOTDIR) {
            return;
        }
        fail("Could not inspect the folder");
    }
    // FTW_PHYS unlinks links instead of entering them, FTW_MOUNT keeps the walk on the folder's
    // file system, and 16 bounds the descriptors nftw keeps open.
    const int result = ::nftw(name.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    if (result != 0) {
        // A positive result is the errno removeEntry returned; -1 is nftw's own failure, left in
        // errno.
        fail("Could not remove the folder", result > 0 ? result : errno);
    }
}

Removal removeRegularFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) {
        if (errno == ENOENT) {
            return Removal::absent;
        }
        fail("Could not inspect the file");
    }
    if (!S_ISREG(info.st_mode)) {
        return Removal::notARegularFile;
    }
    if (::unlink(name.constData()) != 0) {
        // Gone between lstat and unlink: still counted as absent.
        if (errno == ENOENT) {
            return Removal::absent;
        }
        fail("Could not delete the file");
    }
    return Removal::removed;
}

void removeFolderIfEmpty(const QString &path)
{
    // rmdir itself refuses a folder with entries, so nothing can slip in between a
    // look at the entries and the removal.
    if (::rmdir(QFile::encodeName(path).constData()) == 0 || errno == ENOENT || errno == ENOTEMPTY ||
        errno == EEXIST) {
        // A missing folder counts as done, and so does a non-empty one, which rmdir may report as
        // ENOTEMPTY or EEXIST.
        return;
    }
    fail("Could not remove the folder");
}

} // namespace velbrook::PrivateFiles

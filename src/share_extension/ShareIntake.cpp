#include "share_extension/ShareIntake.h"

#include "foundation/base/CancellationError.h"
#include "foundation/base/FileTypes.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/base/VelbrookError.h"
#include "foundation/store/SharedStore.h"
#include "share_extension/ShareStrings.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QMimeDatabase>
#include <QScopeGuard>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace velbrook {

namespace {

constexpr qsizetype displayNameCharacters = 220;
constexpr qsizetype storageNameCharacters = 160;
constexpr qsizetype extensionCharacters = 12;
// A file name holds at most 255 bytes, and the copies and staged files put a UUID and
// "-" (37 bytes) in front of the storage name.
constexpr qsizetype storageNameBytes = 255 - 37;
// Room left for the base beside even an extension of very wide characters.
constexpr qsizetype baseReserveBytes = 16;
constexpr qint64 waveLimitBytes = 250 * 1'048'576LL;
constexpr qint64 otherLimitBytes = 50 * 1'048'576LL;

[[noreturn]] void fail(const char *operation, int error = errno)
{
    throw std::system_error(error, std::generic_category(), operation);
}

bool isAlphanumeric(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// The longest prefix of whole characters (grapheme clusters) with at most `count`
// characters and `bytes` UTF-8 bytes.
QString leadingCharacters(const QString &text, qsizetype count, qsizetype bytes = -1)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype used = 0;
    for (qsizetype taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        used += QStringView(text).mid(kept, next - kept).toUtf8().size();
        if (bytes >= 0 && used > bytes) {
            break;
        }
        kept = next;
    }
    return text.left(kept);
}

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) {
        ++count;
    }
    return count;
}

template <typename Keep> QString keepScalars(const QString &text, Keep keep)
{
    std::u32string result;
    for (const char32_t c : text.toUcs4()) {
        if (keep(c)) {
            result.push_back(c);
        }
    }
    return QString::fromUcs4(result.data(), qsizetype(result.size()));
}

template <typename Keep> QString replaceScalars(const QString &text, Keep keep, char32_t replacement)
{
    std::u32string result;
    for (const char32_t c : text.toUcs4()) {
        result.push_back(keep(c) ? c : replacement);
    }
    return QString::fromUcs4(result.data(), qsizetype(result.size()));
}

ShareIntake::SizeLimit requireSupported(const QString &name)
{
    const auto limit = ShareIntake::sizeLimit(FileTypes::pathExtension(name));
    if (!limit) {
        throw VelbrookError::validation(ShareStrings::notASupportedSessionFile(name));
    }
    return *limit;
}

void requireSendable(const QString &name, const ShareIntake::SizeLimit &limit, const struct stat &info)
{
    if (!S_ISREG(info.st_mode)) {
        throw VelbrookError::validation(ShareStrings::notARegularFile(name));
    }
    if (info.st_size < 1) {
        throw VelbrookError::validation(ShareStrings::emptyFile(name));
    }
    if (info.st_size > limit.bytes) {
        throw VelbrookError::validation(ShareStrings::overLimit(name, limit.label));
    }
}

// What identifies the content of a file: a save writes it anew (size, modification
// time), replaces it (inode, device) or grows it.
bool sameContent(const struct stat &before, const struct stat &after)
{
    return before.st_dev == after.st_dev && before.st_ino == after.st_ino &&
           before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

struct CopyOutcome {
    // The operation that failed and errno, or nothing.
    const char *failedOperation = nullptr;
    int error = 0;
    // The source could not be read (as opposed to the copy written).
    bool sourceFailed = false;
    bool cancelled = false;
    qint64 copied = 0;
    // The source descriptor as it is once the copy is done.
    struct stat after {};
};

// Copies at most `cap` bytes and tells `source` before each read after the first. Blocks
// of zeros become holes: a sparse file stays sparse and the content is the same. A
// cancellation stops it before the next read: a slow source could hold a program that
// is ending for as long as the rest of the file takes.
void copyBytes(int from, int to, qint64 cap, IntakeSource &source, const CancellationToken *cancellation,
               CopyOutcome &outcome)
{
    constexpr qsizetype blockSize = 1 << 20;
    std::vector<char> block(blockSize);
    const auto failed = [&](const char *operation, bool sourceFailed) {
        outcome.failedOperation = operation;
        outcome.error = errno;
        outcome.sourceFailed = sourceFailed;
    };
    qint64 &total = outcome.copied;
    while (total < cap) {
        if (total > 0) {
            source.copying(total);
        }
        if (cancellation && cancellation->isCancelled()) {
            outcome.cancelled = true;
            return;
        }
        const ssize_t count = ::read(from, block.data(), size_t(std::min<qint64>(blockSize, cap - total)));
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failed("Could not read the shared file", true);
        }
        if (block[0] == 0 && std::memcmp(block.data(), block.data() + 1, size_t(count - 1)) == 0) {
            if (::lseek(to, count, SEEK_CUR) < 0) {
                return failed("Could not write the private copy", false);
            }
        } else {
            for (ssize_t written = 0; written < count;) {
                const ssize_t step = ::write(to, block.data() + written, size_t(count - written));
                if (step < 0 && errno != EINTR) {
                    return failed("Could not write the private copy", false);
                }
                written += std::max<ssize_t>(step, 0);
            }
        }
        total += count;
    }
    if (::fstat(from, &outcome.after) != 0) {
        return failed("Could not inspect the shared file", true);
    }
    if (::ftruncate(to, total) != 0) {
        return failed("Could not write the private copy", false);
    }
    // The copy is what the app will upload: it must survive a crash once it is queued.
    if (::fsync(to) != 0) {
        return failed("Could not write the private copy", false);
    }
}

// Runs on a worker thread and owns both descriptors, so they stay open for as long as
// the copy takes, whatever happens to the intake meanwhile.
CopyOutcome copyCapped(int from, int to, qint64 cap, IntakeSource *source,
                       const CancellationToken *cancellation)
{
    CopyOutcome outcome;
    copyBytes(from, to, cap, *source, cancellation, outcome);
    ::close(from);
    if (::close(to) != 0 && !outcome.failedOperation) {
        outcome.failedOperation = "Could not write the private copy";
        outcome.error = errno;
    }
    return outcome;
}

struct LoadedCopy {
    QString path;
    QString displayName;
};

// Opens the item's file once and checks what that descriptor is before a byte is
// copied: a pipe, a device or a folder must not stall the intake or fill the disk, and
// a file cannot be swapped for another between the check and the copy. A file saved
// while it is copied (written anew, grown, cut or replaced under its name) would give a
// copy that is neither version, so the copy is kept only when the file is the same
// before and after it. The copy is capped one byte above the limit: a file that grows
// past the limit meanwhile is refused as too large, never cut at the limit.
QCoro::Task<LoadedCopy> loadSource(IntakeSource &source, QString folder,
                                   std::shared_ptr<CancellationToken> cancellation)
{
    if (!ShareIntake::preferredType(source.typeIdentifiers())) {
        throw VelbrookError::validation(ShareStrings::notASupportedItem());
    }
    const QString displayName = ShareIntake::cleanDisplayName(source.fileName());
    const QByteArray path = source.filePath();
    if (path.isEmpty()) {
        throw VelbrookError::validation(ShareStrings::fileNotProvided());
    }
    const int from = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (from < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            throw VelbrookError::validation(ShareStrings::fileNotFound(displayName));
        }
        throw VelbrookError::validation(ShareStrings::fileNotReadable(displayName));
    }
    auto closeSource = qScopeGuard([from] { ::close(from); });
    struct stat before {};
    if (::fstat(from, &before) != 0) {
        throw VelbrookError::validation(ShareStrings::fileNotReadable(displayName));
    }
    const ShareIntake::SizeLimit limit = requireSupported(displayName);
    requireSendable(displayName, limit, before);

    const QString copyPath = folder + u'/' + JSONValue::uuidText(QUuid::createUuid()) + u'-' +
                             ShareIntake::storageFileName(displayName);
    const int to = ::open(QFile::encodeName(copyPath).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (to < 0) {
        fail("Could not create the private copy");
    }
    auto closeCopy = qScopeGuard([to] { ::close(to); });
    // The mode given to open() is narrowed by the umask; the copy must be exactly 0600.
    if (::fchmod(to, 0600) != 0) {
        fail("Could not create the private copy");
    }
    closeSource.dismiss();
    closeCopy.dismiss();
    QFuture<CopyOutcome> copying =
        QtConcurrent::run(copyCapped, from, to, limit.bytes + 1, &source, cancellation.get());
    const CopyOutcome outcome = co_await copying;
    if (outcome.cancelled) {
        throw CancellationError();
    }
    if (outcome.failedOperation) {
        if (outcome.sourceFailed) {
            throw VelbrookError::validation(ShareStrings::fileNotReadable(displayName));
        }
        fail(outcome.failedOperation, outcome.error);
    }
    if (outcome.copied > limit.bytes) {
        throw VelbrookError::validation(ShareStrings::overLimit(displayName, limit.label));
    }
    // The name must still lead to the file read: a save that writes a new file and
    // renames it over the old one leaves the old one whole, but it is no longer the file.
    // A name that leads nowhere now: the file was moved or deleted meanwhile.
    struct stat named {};
    if (::stat(path.constData(), &named) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        throw VelbrookError::validation(ShareStrings::fileNotFound(displayName));
    }
    const bool stillNamed = named.st_dev == before.st_dev && named.st_ino == before.st_ino;
    if (!sameContent(before, outcome.after) || outcome.copied != before.st_size || !stillNamed) {
        throw VelbrookError::validation(ShareStrings::changedWhileCopying(displayName));
    }
    co_return LoadedCopy{copyPath, displayName};
}

void throwIfCancelled(const std::shared_ptr<CancellationToken> &cancellation)
{
    if (cancellation) {
        cancellation->throwIfCancelled();
    }
}

} // namespace

const QSet<QString> &ShareIntake::supportedExtensions()
{
    static const QSet<QString> extensions = [] {
        QSet<QString> result;
        for (const FileTypes::Entry &entry : FileTypes::table()) {
            result.insert(entry.extension);
        }
        return result;
    }();
    return extensions;
}

std::optional<ShareIntake::SizeLimit> ShareIntake::sizeLimit(const QString &extension)
{
    const QString key = extension.toLower();
    if (!supportedExtensions().contains(key)) {
        return std::nullopt;
    }
    if (key == u"wav" || key == u"wave") {
        return SizeLimit{waveLimitBytes, QStringLiteral("250 MB")};
    }
    return SizeLimit{otherLimitBytes, QStringLiteral("50 MB")};
}

QCoro::Task<QList<ValidatedFile>> ShareIntake::loadFiles(QList<std::shared_ptr<IntakeSource>> items,
                                                         QUuid shareID, SharedStore &store,
                                                         std::shared_ptr<CancellationToken> cancellation)
{
    if (items.isEmpty()) {
        throw VelbrookError::validation(ShareStrings::chooseAtLeastOneFile());
    }
    const QString folder = store.incomingDirectory(shareID).toLocalFile();
    QList<ValidatedFile> files;
    try {
        for (const std::shared_ptr<IntakeSource> &item : items) {
            throwIfCancelled(cancellation);
            auto load = loadSource(*item, folder, cancellation);
            const LoadedCopy copy = co_await std::move(load);
            throwIfCancelled(cancellation);
            files.append(validate(QUrl::fromLocalFile(copy.path), copy.displayName));
        }
    } catch (...) {
        // The first failure is the one to report; a folder left behind is only space.
        try {
            store.removeIncomingShare(shareID);
        } catch (const std::exception &) {
        }
        throw;
    }
    co_return files;
}

std::optional<QString> ShareIntake::preferredType(const QStringList &typeIdentifiers)
{
    static const std::array<QString, 6> candidates{
        QStringLiteral("audio/"),          QStringLiteral("image/"),
        QStringLiteral("application/pdf"), QStringLiteral("application/zip"),
        QStringLiteral("video/"),          QStringLiteral("application/octet-stream"),
    };
    const QMimeDatabase database;
    for (const QString &identifier : typeIdentifiers) {
        const QMimeType type = database.mimeTypeForName(identifier);
        if (!type.isValid()) {
            continue;
        }
        const QStringList lineage = QStringList{type.name()} + type.allAncestors();
        for (const QString &candidate : candidates) {
            const bool family = candidate.endsWith(u'/');
            const bool conforms =
                family ? std::any_of(lineage.begin(), lineage.end(),
                                     [&](const QString &name) { return name.startsWith(candidate); })
                       : type.inherits(candidate);
            if (conforms) {
                return identifier;
            }
        }
    }
    if (typeIdentifiers.isEmpty()) {
        return std::nullopt;
    }
    return typeIdentifiers.first();
}

ValidatedFile ShareIntake::validate(const QUrl &url, const std::optional<QString> &displayName)
{
    const QString path = url.toLocalFile();
    const QString name = cleanDisplayName(displayName ? *displayName : path);
    const SizeLimit limit = requireSupported(name);
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        fail("Could not inspect the private copy");
    }
    requireSendable(name, limit, info);

    const QMimeDatabase database;
    QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (type.isDefault()) {
        const auto tableType = FileTypes::contentType(FileTypes::pathExtension(name));
        const QMimeType known = tableType ? database.mimeTypeForName(*tableType) : QMimeType();
        if (known.isValid()) {
            type = known;
        }
    }
    return ValidatedFile{QUuid::createUuid(), name, url, qint64(info.st_size), type};
}

QString ShareIntake::cleanDisplayName(const QString &text)
{
    QString name = text;
    while (name.endsWith(u'/')) {
        name.chop(1);
    }
    name = name.mid(name.lastIndexOf(u'/') + 1);
    // Format characters include the direction overrides that can make "evil\u202Ewav.exe"
    // read as another name.
    name = keepScalars(name, [](char32_t c) {
               const QChar::Category category = QChar::category(c);
               return category != QChar::Other_Control && category != QChar::Other_Format;
           }).trimmed();
    if (name.isEmpty()) {
        return ShareStrings::sessionFile();
    }
    return leadingCharacters(name, displayNameCharacters);
}

QString ShareIntake::storageFileName(const QString &text)
{
    const QString name = cleanDisplayName(text);
    const qsizetype dot = name.lastIndexOf(u'.');
    QString base = replaceScalars(
        dot < 0 ? name : name.left(dot),
        [](char32_t c) { return isAlphanumeric(c) || c == U'.' || c == U'_' || c == U'-'; }, U'_');
    base.replace(QStringLiteral(".."), QStringLiteral("_"));
    while (base.startsWith(u'.')) {
        base.remove(0, 1);
    }
    while (base.endsWith(u'.')) {
        base.chop(1);
    }

    const QString extension =
        leadingCharacters(keepScalars(dot < 0 ? QString() : name.mid(dot + 1), isAlphanumeric),
                          extensionCharacters, storageNameBytes - 1 - baseReserveBytes);
    const QString suffix = extension.isEmpty() ? QString() : QStringLiteral(".") + extension;

    if (base.isEmpty()) {
        base = QStringLiteral("file");
    }
    base = leadingCharacters(base, std::max<qsizetype>(1, storageNameCharacters - characterCount(suffix)),
                             storageNameBytes - suffix.toUtf8().size());
    while (base.endsWith(u'.')) {
        base.chop(1);
    }
    // Only a first character wider than the room left can empty the base here.
    if (base.isEmpty()) {
        base = QStringLiteral("file");
    }
    return base + suffix;
}

} // namespace velbrook

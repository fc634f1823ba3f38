// Built into the share tool only (see src/share_extension/CMakeLists.txt): staging names
// files with the share tool's storage-name rule, and the app never stages anything.
#include "foundation/store/SharedStore.h"

#include "foundation/base/JSONCoding.h"
#include "foundation/base/VelbrookError.h"
#include "foundation/store/PrivateFiles.h"
#include "share_extension/ShareIntake.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <system_error>

namespace velbrook {

namespace {

[[noreturn]] void fail(const char *operation, int error = errno)
{
    throw std::system_error(error, std::generic_category(), operation);
}

bool isInside(const QString &path, const QString &root)
{
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(root) + u'/');
}

// A file that staging moves must be one of our private copies: renaming anything else
// would take a person's own file away from where they keep it.
void requirePrivateCopy(const QUrl &url, const QString &root)
{
    if (!url.isLocalFile() || !isInside(url.toLocalFile(), root)) {
        fail("Could not move a file that is not a private copy", EINVAL);
    }
}

void requireRegularFile(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        fail("Could not inspect the file");
    }
    if (!S_ISREG(info.st_mode)) {
        fail("Could not move the file", EINVAL);
    }
}

// Deletes the folder `id` below `root` with everything inside.
void removeFolder(const QString &root, const QUuid &id)
{
    const QString path = root + u'/' + JSONValue::uuidText(id);
    if (isInside(path, root)) {
        PrivateFiles::removeTree(path);
    }
}

} // namespace

void SharedStore::appendJob(const UploadJob &job)
{
    mutate([&](CompanionState &state) {
        const bool engineerStored =
            std::any_of(state.accounts.cbegin(), state.accounts.cend(), [&](const StoredAccount &account) {
                return account.id == job.accountID && !account.engineers.isEmpty();
            });
        if (!engineerStored) {
            throw VelbrookError::authorization(
                QStringLiteral("The selected Engineer account is not available on this Mac."));
        }
        const bool stored = std::any_of(state.jobs.cbegin(), state.jobs.cend(),
                                        [&](const UploadJob &candidate) { return candidate.id == job.id; });
        if (!stored) {
            state.jobs.prepend(job);
        }
    });
}

QUrl SharedStore::incomingDirectory(const QUuid &shareID)
{
    requireContainer();
    // Held before the folder exists, so no clean-up ever finds it without its mark.
    if (m_shareLeases.find(shareID) == m_shareLeases.end()) {
        PrivateFiles::makeFolder(m_incomingRootPath);
        m_shareLeases.emplace(shareID, ShareLease::hold(shareLockPath(shareID), m_lockCalls));
    }
    return directory(shareID, m_incomingRootPath);
}

QUrl SharedStore::queueDirectory(const QUuid &jobID)
{
    return directory(jobID, m_queueRootPath);
}

QUrl SharedStore::directory(const QUuid &id, const QString &root)
{
    requireContainer();
    const QString path = root + u'/' + JSONValue::uuidText(id);
    PrivateFiles::makeFolder(path);
    return QUrl::fromLocalFile(path);
}

QString SharedStore::stageFile(const QUuid &jobID, const QUuid &fileID, const QUrl &from,
                               const QString &originalName)
{
    const QString folder = queueDirectory(jobID).toLocalFile();
    requirePrivateCopy(from, m_incomingRootPath);
    requireRegularFile(from.toLocalFile());
    const QString name = JSONValue::uuidText(fileID) + u'-' + ShareIntake::storageFileName(originalName);
    const QString destination = folder + u'/' + name;
    // rename replaces a file left at the destination in one step; anything else there
    // makes it fail and the copy stays in the share folder.
    if (::rename(QFile::encodeName(from.toLocalFile()).constData(),
                 QFile::encodeName(destination).constData()) != 0) {
        fail("Could not move the file into the upload queue");
    }
    try {
        protectFile(QUrl::fromLocalFile(destination));
    } catch (const std::system_error &) {
        // Staging that fails leaves the copy where it was: the job's folder is removed
        // after a failed send, and a copy left in it would be lost with it.
        ::rename(QFile::encodeName(destination).constData(), QFile::encodeName(from.toLocalFile()).constData());
        throw;
    }
    return JSONValue::uuidText(jobID) + u'/' + name;
}

void SharedStore::unstageFile(const QString &stagedRelativePath, const QUrl &backTo)
{
    const QString staged = resolveStagedFileURL(stagedRelativePath).toLocalFile();
    requirePrivateCopy(backTo, m_incomingRootPath);
    requireRegularFile(staged);
    if (::rename(QFile::encodeName(staged).constData(),
                 QFile::encodeName(backTo.toLocalFile()).constData()) != 0) {
        fail("Could not move the file back to the share folder");
    }
}

void SharedStore::removeIncomingShare(const QUuid &shareID)
{
    removeFolder(m_incomingRootPath, shareID);
    if (auto lease = m_shareLeases.extract(shareID)) {
        lease.mapped().release();
    }
}

void SharedStore::removeQueuedJob(const QUuid &jobID)
{
    requireContainer();
    removeFolder(m_queueRootPath, jobID);
}

} // namespace velbrook

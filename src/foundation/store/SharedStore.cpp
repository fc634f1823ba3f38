/*
 * Implements the shared store that the app and the share tool both use on disk. The constructor
 * settles every location on the container, or leaves them all on the unavailable marker.
 * loadState() reads the state file under a shared flock on the lock file and decodes it after
 * letting go. mutate() holds the exclusive flock while it reads, applies the change, encodes and
 * atomically replaces the file, and it calls the write listeners only after the lock is gone. Each
 * named change is a single mutate() whose lambda enforces the account, unlock and Studio-owner
 * rules from the helpers below, and abandoned share folders are cleared through ShareLease.
 */
#include "foundation/store/SharedStore.h"

#include "foundation/base/JSONCoding.h"
#include "foundation/base/VelbrookConfiguration.h"
#include "foundation/base/VelbrookError.h"
#include "foundation/store/FileLock.h"
#include "foundation/store/PrivateFiles.h"
#include "foundation/store/StateFileFormat.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <set>
#include <cerrno>
#include <system_error>

namespace velbrook {

namespace {

// Every location starts as this marker; isContainerAvailable() compares only m_statePath with it,
// which works because the constructor sets all four paths together or none of them.
const QString unavailablePath = QStringLiteral("/dev/null");

VelbrookError containerUnavailable()
{
    return VelbrookError::configuration(QStringLiteral("Velbrook’s shared upload container is unavailable."));
}

// Thrown for any staged path of the wrong shape, a disallowed name or a place outside the queue
// root, and by removeStagedFile() when something other than a regular file sits there.
VelbrookError invalidStagedPath()
{
    return VelbrookError::storage(QStringLiteral("The staged file path is invalid."));
}

// Returns the first account with that id, or nullptr; the pointer stays valid only until
// state.accounts is changed.
const StoredAccount *findAccount(const CompanionState &state, const QString &id)
{
    const auto found = std::find_if(state.accounts.cbegin(), state.accounts.cend(),
                                    [&](const StoredAccount &account) { return account.id == id; });
    return found == state.accounts.cend() ? nullptr : &*found;
}

// Not built on the const lookup: begin() must detach the list before anything is written
// through the pointer.
StoredAccount *findAccount(CompanionState &state, const QString &id)
{
    const auto found = std::find_if(state.accounts.begin(), state.accounts.end(),
                                    [&](const StoredAccount &account) { return account.id == id; });
    return found == state.accounts.end() ? nullptr : &*found;
}

// The first job with that id, or nullptr. Appending or removing jobs invalidates the pointer, so
// callers use it at once.
UploadJob *findJob(CompanionState &state, const QUuid &id)
{
    const auto found = std::find_if(state.jobs.begin(), state.jobs.end(),
                                    [&](const UploadJob &job) { return job.id == id; });
    return found == state.jobs.end() ? nullptr : &*found;
}

// Only the expiry of the interactive unlock moves; the sign-in time and every other field stay as
// they are.
void lock(StoredAccount &account)
{
    account.interactiveUnlockExpiresAt = StoredAccount::distantPast();
}

bool isUnlocked(const StoredAccount &account, const QDateTime &now)
{
    return !account.requiresInteractiveUnlock(now);
}

// Signed in or unlocked within the window; a sign-in time in the future does not count.
bool recentlyAuthenticated(const StoredAccount &account, const QDateTime &now)
{
    if (!account.lastAuthenticatedAt) {
        return false;
    }
    // For example, signed in at 10:00:00 with now at 10:00:30 gives elapsed 30000 ms, which counts
    // while it is at most unlockWindowSeconds × 1000; a sign-in after now gives a negative value
    // and fails.
    const qint64 elapsed = account.lastAuthenticatedAt->msecsTo(now);
    return elapsed >= 0 && elapsed <= StoredAccount::unlockWindowSeconds * 1000;
}

bool mayChangeStudioSetup(const StoredAccount *owner, const OwnedStudio &studio, const QDateTime &now)
{
    // A null owner fails at once, and the Studio must be among the owner's ownedStudios, matched
    // by id.
    return owner && recentlyAuthenticated(*owner, now) && isUnlocked(*owner, now) &&
           std::any_of(owner->ownedStudios.begin(), owner->ownedStudios.end(),
                       [&](const OwnedStudio &owned) { return owned.id == studio.id; });
}

} // namespace

SharedStore::SharedStore(std::optional<QString> containerPath, const Clock &clock, LockFileCalls lockCalls)
    : m_containerPath(unavailablePath), m_statePath(unavailablePath), m_queueRootPath(unavailablePath),
      m_incomingRootPath(unavailablePath), m_clock(&clock), m_lockCalls(std::move(lockCalls))
{
    try {
        const QString named = containerPath ? *containerPath : VelbrookConfiguration::sharedContainerURL();
        // An empty name, an explicitly passed empty path included, leaves the store unavailable
        // without an exception.
        if (named.isEmpty()) {
            return;
        }
        // A relative name is resolved against the working directory. Cleaning keeps the root in
        // the same form that the prefix check in resolveStagedFileURL() compares against.
        const QString root = QDir::cleanPath(QFileInfo(named).absoluteFilePath());
        const QString queueRoot = root + u'/' + QLatin1String(queueFolderName);
        const QString incomingRoot = root + u'/' + QLatin1String(incomingFolderName);
        PrivateFiles::makeFolder(root);
        PrivateFiles::makeFolder(queueRoot);
        PrivateFiles::makeFolder(incomingRoot);
        // Reached only once all three folders exist, so a failure in any makeFolder leaves every
        // path on the marker.
        m_containerPath = root;
        m_statePath = root + u'/' + QLatin1String(stateFileName);
        m_queueRootPath = queueRoot;
        m_incomingRootPath = incomingRoot;
    } catch (const std::exception &) {
        // An unusable container must not stop the program from starting; the
        // operations that need it refuse with their own message.
    }
}

SharedStore &SharedStore::shared()
{
    // The object is never deleted, so no destructor runs for it at program exit.
    static SharedStore *store = new SharedStore();
    return *store;
}

bool SharedStore::isContainerAvailable() const
{
    return m_statePath != unavailablePath;
}

void SharedStore::requireContainer() const
{
    if (!isContainerAvailable()) {
        throw containerUnavailable();
    }
}

QString SharedStore::lockPath() const
{
    return m_containerPath + u'/' + QLatin1String(lockFileName);
}

QString SharedStore::jobFolderPath(const QUuid &jobID) const
{
    return m_queueRootPath + u'/' + JSONValue::uuidText(jobID);
}

QString SharedStore::shareLockPath(const QUuid &shareID) const
{
    // Share X gets the hidden entry ".X.lock" in the incoming root, right beside the folder "X".
    return m_incomingRootPath + QStringLiteral("/.") + JSONValue::uuidText(shareID) + QStringLiteral(".lock");
}

void SharedStore::removeAbandonedShares() noexcept
{
    if (!isContainerAvailable()) {
        return;
    }
    try {
        // Each share by its folder or its lock file, whichever is left.
        static const QString lockSuffix = QStringLiteral(".lock");
        // A set, so that a share with both its folder and its lock entry present is handled once.
        std::set<QUuid> shares;
        const QStringList names = QDir(m_incomingRootPath)
                                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                 QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            // For ".X.lock" of size 1 + k + 5, mid(1, k) yields "X"; any other name is taken as a
            // folder name as it stands.
            const QString idText = name.startsWith(u'.') && name.endsWith(lockSuffix)
                                       ? name.mid(1, name.size() - 1 - lockSuffix.size())
                                       : name;
            const auto id = JSONValue::parseUuid(idText);
            // Only names that are exactly the canonical text of a parsed UUID count, so unrelated
            // entries stay untouched. Shares leased by this process are skipped.
            if (id && JSONValue::uuidText(*id) == idText && m_shareLeases.find(*id) == m_shareLeases.end()) {
                shares.insert(*id);
            }
        }
        for (const QUuid &id : shares) {
            const QString folder = m_incomingRootPath + u'/' + JSONValue::uuidText(id);
            const QString lockPath = shareLockPath(id);
            try {
                // Neither is followed where it is a link, and the folder goes first: what
                // is left of a share always still has its entry.
                if (ShareLease::isNoLockFile(lockPath)) {
                    PrivateFiles::removeTree(folder);
                    PrivateFiles::removeTree(lockPath);
                    continue;
                }
                // No lease means a running tool holds the lock or it could not be taken; either
                // way the share is left alone.
                std::optional<ShareLease> lease = ShareLease::takeIfAbandoned(lockPath, m_lockCalls);
                if (!lease) {
                    continue;
                }
                // If this removal throws, the lease's destructor lets go and leaves the lock file,
                // so the share is found again at the next start.
                PrivateFiles::removeTree(folder);
                lease->release();
            } catch (const std::exception &) {
                // Kept, lock entry included, for the next start.
            }
        }
    } catch (const std::exception &) {
    }
}

CompanionState SharedStore::loadState() const
{
    requireContainer();
    // A missing file needs no lock: nobody waits for a writer to get the empty state.
    if (!QFileInfo::exists(m_statePath)) {
        return CompanionState::empty();
    }
    QByteArray bytes;
    {
        // Only while the bytes are read: flock grants shared locks as long as one is held,
        // so readers that also held it while decoding could keep a writer out for seconds.
        const FileLock lock(lockPath(), FileLock::Mode::shared, m_lockCalls);
        bytes = PrivateFiles::readWhole(m_statePath);
    }
    // Decoding happens after the lock is released, on the bytes already copied out.
    return decodeState(bytes);
}

CompanionState SharedStore::decodeState(const QByteArray &bytes) const
{
    // Byte for byte, so that nothing another writer left is taken on trust.
    if (bytes == m_lastWritten) {
        return StateFileFormat::decode(bytes, m_lastWrittenKnown);
    }
    return StateFileFormat::decode(bytes);
}

void SharedStore::mutate(const std::function<void(CompanionState &)> &change)
{
    requireContainer();
    // Created again before locking, since the lock file lives inside the container folder.
    PrivateFiles::makeFolder(m_containerPath);
    CompanionState state;
    {
        const FileLock lock(lockPath(), FileLock::Mode::exclusive, m_lockCalls);
        // With the exclusive lock held no other writer is at work: any temporary file here
        // belongs to one that was killed before its rename.
        PrivateFiles::removeLeftoverTemporaries(m_statePath);
        const bool exists = QFileInfo::exists(m_statePath);
        const QByteArray stored = exists ? PrivateFiles::readWhole(m_statePath) : QByteArray();
        state = exists ? decodeState(stored) : CompanionState::empty();
        // If the change throws, the FileLock destructor releases the lock during unwinding,
        // nothing is written and m_lastWritten keeps its old value.
        change(state);
        std::vector<JSONTape::KnownObject> known;
        const QByteArray written = StateFileFormat::encode(state, stored.size(), &known);
        PrivateFiles::writeAtomically(m_statePath, written);
        // Recorded only after the atomic write succeeded; a failed write keeps the previous
        // record, so later reads decode fully.
        m_lastWritten = written;
        m_lastWrittenKnown = std::move(known);
    }
    // Not under the lock: other writers need not wait for this process's listeners.
    for (const auto &[id, listener] : m_writeListeners) {
        listener(state);
    }
}

int SharedStore::addWriteListener(std::function<void(const CompanionState &)> listener)
{
    // Ids count up from 1, so each listener added gets a new id.
    m_writeListeners.emplace(++m_lastWriteListener, std::move(listener));
    return m_lastWriteListener;
}

void SharedStore::removeWriteListener(int id)
{
    // Erasing an id that is not present does nothing.
    m_writeListeners.erase(id);
}

void SharedStore::removeJob(const QUuid &id)
{
    // The job's files are taken from a copy read before the removal, because afterwards the state
    // no longer lists them.
    CompanionState before = loadState();
    const UploadJob *found = findJob(before, id);
    const std::optional<UploadJob> job = found ? std::optional<UploadJob>(*found) : std::nullopt;

    // Removing an id that is not stored leaves the jobs unchanged but still rewrites the file.
    mutate([&](CompanionState &state) {
        state.jobs.removeIf([&](const UploadJob &candidate) { return candidate.id == id; });
    });

    if (!job) {
        return;
    }
    // The state no longer names these files: leftovers cost disk space, not correctness.
    for (const QueuedFile &file : job->files) {
        // Each file is tried on its own; a malformed staged path or a failed removal skips only
        // that file.
        try {
            PrivateFiles::removeRegularFile(resolveStagedFileURL(file.stagedRelativePath).toLocalFile());
        } catch (const std::exception &) {
        }
    }
    try {
        removeJobFolderIfEmpty(id);
    } catch (const std::exception &) {
    }
}

QUrl SharedStore::resolveStagedFileURL(const QString &stagedRelativePath) const
{
    requireContainer();
    // Empty pieces are dropped, so "/J//f" and "J/f/" both yield the two pieces "J" and "f".
    const QStringList pieces = stagedRelativePath.split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() != 2) {
        throw invalidStagedPath();
    }
    const std::optional<QUuid> jobID = JSONValue::parseUuid(pieces[0]);
    const QString &name = pieces[1];
    // The name can hold no '/' after the split; hidden names, "..", and NUL are refused as well.
    if (!jobID || name.startsWith(u'.') || name.contains(QStringLiteral("..")) || name.contains(QChar(0))) {
        throw invalidStagedPath();
    }
    // The job folder is always named in upper case, as the folder removal names it.
    const QString path = jobFolderPath(*jobID) + u'/' + name;
    // A final check on the cleaned path: the file must land strictly below the queue root.
    if (!QDir::cleanPath(path).startsWith(QDir::cleanPath(m_queueRootPath) + u'/')) {
        throw invalidStagedPath();
    }
    return QUrl::fromLocalFile(path);
}

void SharedStore::removeStagedFile(const QString &stagedRelativePath)
{
    const QUrl url = resolveStagedFileURL(stagedRelativePath);
    // Outcomes other than notARegularFile go on to the folder tidy-up.
    if (PrivateFiles::removeRegularFile(url.toLocalFile()) == PrivateFiles::Removal::notARegularFile) {
        throw invalidStagedPath();
    }
    // Cannot be empty here: resolveStagedFileURL() already parsed this same first piece, or it
    // would have thrown.
    const auto jobID = JSONValue::parseUuid(stagedRelativePath.split(u'/', Qt::SkipEmptyParts).first());
    try {
        removeJobFolderIfEmpty(*jobID);
    } catch (const std::exception &) {
    }
}

void SharedStore::removeJobFolderIfEmpty(const QUuid &jobID)
{
    // Unlike most operations, this one returns quietly when the container is missing.
    if (!isContainerAvailable()) {
        return;
    }
    PrivateFiles::removeFolderIfEmpty(jobFolderPath(jobID));
}

void SharedStore::protectFile(const QUrl &url)
{
    if (!url.isLocalFile()) {
        // A non-local URL fails with the same exception type as a file-system failure, so callers
        // catch one kind.
        throw std::system_error(EINVAL, std::generic_category(), "Could not restrict the file to its owner");
    }
    PrivateFiles::protectFile(url.toLocalFile());
}

void SharedStore::upsertAccount(const StoredAccount &account, bool makeActive)
{
    mutate([&](CompanionState &state) {
        // The caller's account stays untouched; while a Studio is enrolled every stored account
        // must ask for a password on switch.
        StoredAccount copy = account;
        if (state.enrolledStudio) {
            copy.requiresPasswordOnSwitch = true;
        }
        if (makeActive) {
            for (StoredAccount &stored : state.accounts) {
                // Making an account active locks every other protected account, but never the one
                // being stored.
                if (stored.id != copy.id && stored.requiresPasswordOnSwitch) {
                    lock(stored);
                }
            }
        }
        if (StoredAccount *existing = findAccount(state, copy.id)) {
            *existing = copy;
        } else {
            state.accounts.append(copy);
        }
        // The sort is stable, so accounts with the same addedAt keep their order, and a newly
        // appended one stays after them.
        std::stable_sort(
            state.accounts.begin(), state.accounts.end(),
            [](const StoredAccount &a, const StoredAccount &b) { return a.addedAt < b.addedAt; });
        if (makeActive) {
            state.activeAccountID = copy.id;
        }
    });
}

void SharedStore::requireAccountRemovable(const CompanionState &state, const QString &id) const
{
    // Only the owner of the enrolled Studio is restricted; any other account can be removed at any
    // time.
    if (!state.enrolledStudio || state.enrolledStudio->ownerAccountID != id) {
        return;
    }
    const QDateTime now = m_clock->now();
    const StoredAccount *owner = findAccount(state, id);
    if (!owner || !isUnlocked(*owner, now) || !recentlyAuthenticated(*owner, now)) {
        throw VelbrookError::authorization(QStringLiteral("Unlock the Studio owner before removing this account."));
    }
}

void SharedStore::removeAccount(const QString &id)
{
    mutate([&](CompanionState &state) {
        // Checked inside mutate(), against the state under the lock; a refusal throws before
        // anything is written.
        requireAccountRemovable(state, id);
        // Worked out before the owner's record is removed.
        const bool ownsEnrolment = state.enrolledStudio && state.enrolledStudio->ownerAccountID == id;
        state.accounts.removeIf([&](const StoredAccount &account) { return account.id == id; });
        if (state.activeAccountID == id) {
            // The new active account is the first remaining one with an Engineer identity, else
            // the first remaining one, else none. With [A (no engineers), B (engineers)] left, B
            // becomes active.
            const auto engineer =
                std::find_if(state.accounts.begin(), state.accounts.end(),
                             [](const StoredAccount &account) { return !account.engineers.isEmpty(); });
            if (engineer != state.accounts.end()) {
                state.activeAccountID = engineer->id;
            } else if (!state.accounts.isEmpty()) {
                state.activeAccountID = state.accounts.first().id;
            } else {
                state.activeAccountID.reset();
            }
        }
        if (ownsEnrolment) {
            state.enrolledStudio.reset();
        }
    });
}

void SharedStore::setActiveAccount(const std::optional<QString> &id)
{
    mutate([&](CompanionState &state) {
        // Passing nullopt is allowed and clears the active account.
        if (id && !findAccount(state, *id)) {
            throw VelbrookError::authorization(QStringLiteral("That account is not stored on this Mac."));
        }
        state.activeAccountID = id;
    });
}

void SharedStore::enrollStudio(const EnrolledStudio &enrollment)
{
    mutate([&](CompanionState &state) {
        const StoredAccount *owner = findAccount(state, enrollment.ownerAccountID);
        const bool otherOwnerEnrolled =
            state.enrolledStudio && state.enrolledStudio->ownerAccountID != enrollment.ownerAccountID;
        // A different enrolled owner blocks the change even when the new owner qualifies; the same
        // owner may enrol again.
        if (!mayChangeStudioSetup(owner, enrollment.studio, m_clock->now()) || otherOwnerEnrolled) {
            throw VelbrookError::authorization(
                QStringLiteral("Sign in as the Studio owner again to change this setup."));
        }
        state.enrolledStudio = enrollment;
        for (StoredAccount &account : state.accounts) {
            account.requiresPasswordOnSwitch = true;
        }
    });
}

void SharedStore::removeStudioEnrollment(const QString &ownerAccountID)
{
    mutate([&](CompanionState &state) {
        const bool enrolledByOwner =
            state.enrolledStudio && state.enrolledStudio->ownerAccountID == ownerAccountID;
        // enrolledStudio is dereferenced only when enrolledByOwner already proved it is set.
        if (!enrolledByOwner || !mayChangeStudioSetup(findAccount(state, ownerAccountID),
                                                      state.enrolledStudio->studio, m_clock->now())) {
            throw VelbrookError::authorization(
                QStringLiteral("The enrolled Studio owner must sign in again to change this setup."));
        }
        state.enrolledStudio.reset();
        for (StoredAccount &account : state.accounts) {
            account.requiresPasswordOnSwitch = true;
            lock(account);
        }
    });
}

void SharedStore::markNeedsReauthentication(const QString &accountID)
{
    mutate([&](CompanionState &state) {
        // An unknown account id changes nothing and throws nothing.
        if (StoredAccount *account = findAccount(state, accountID)) {
            account->needsReauthentication = true;
        }
    });
}

void SharedStore::lockProtectedAccounts()
{
    mutate([&](CompanionState &state) {
        for (StoredAccount &account : state.accounts) {
            if (state.enrolledStudio) {
                account.requiresPasswordOnSwitch = true;
            }
            if (account.requiresPasswordOnSwitch) {
                lock(account);
            }
        }
    });
}

void SharedStore::extendInteractiveUnlock(const QString &accountID)
{
    mutate([&](CompanionState &state) {
        // Only the active account is extended, and only while it is already unlocked: the expiry
        // becomes now plus unlockWindowSeconds, and a locked account stays locked.
        if (state.activeAccountID != accountID) {
            return;
        }
        StoredAccount *account = findAccount(state, accountID);
        const QDateTime now = m_clock->now();
        if (account && isUnlocked(*account, now)) {
            account->interactiveUnlockExpiresAt = now.addSecs(StoredAccount::unlockWindowSeconds);
        }
    });
}

void SharedStore::updateStudioRoster(const QList<EngineerIdentity> &roster)
{
    mutate([&](CompanionState &state) {
        // Without an enrolment the roster is dropped.
        if (state.enrolledStudio) {
            state.enrolledStudio->roster = roster;
        }
    });
}

void SharedStore::updateJob(const UploadJob &job)
{
    mutate([&](CompanionState &state) {
        UploadJob *stored = findJob(state, job.id);
        // Unlike retryJob(), a missing job is a refusal here.
        if (!stored) {
            throw VelbrookError::storage(QStringLiteral("The queued delivery could not be found."));
        }
        *stored = job;
    });
}

void SharedStore::retryJob(const QUuid &id)
{
    mutate([&](CompanionState &state) {
        UploadJob *job = findJob(state, id);
        if (!job) {
            return;
        }
        // The job goes back to queued, and only its failed files are queued again; the others keep
        // their status.
        job->status = UploadJobStatus::queued;
        job->errorMessage.reset();
        job->updatedAt = m_clock->now();
        for (QueuedFile &file : job->files) {
            if (file.status == QueuedFileStatus::failed) {
                file.status = QueuedFileStatus::queued;
                file.errorMessage.reset();
            }
        }
    });
}

} // namespace velbrook

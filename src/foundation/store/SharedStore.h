#pragma once

#include "foundation/base/Clock.h"
#include "foundation/state/CompanionState.h"
#include "foundation/store/LockFileCalls.h"
#include "foundation/store/ShareLease.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace velbrook {

// Owns what the app and the share tool share on disk: the app-group container, its
// state file and the upload-queue folders. Used from one thread; the two programs stay
// consistent through an flock on a lock file beside the state file and atomic
// replacement of the state file. Every change of the state goes through mutate().
//
// File-system failures are thrown as std::system_error, an undecodable state file as
// JSONDecodingError, and the store's own refusals (a state file of another format
// version among them) as VelbrookError.
class SharedStore {
public:
    static constexpr const char *stateFileName = "companion-state.json";
    static constexpr const char *lockFileName = ".companion-state.lock";
    static constexpr const char *queueFolderName = "UploadQueue";
    static constexpr const char *incomingFolderName = "IncomingShares";

    // Without a container path the configured app-group container is used. Never
    // fails: a container that cannot be named or created makes every location
    // "/dev/null", and the operations that need the container then refuse. Every lock of
    // the container is taken through `lockCalls`; where they lock nothing, loads go on and
    // every change refuses (FileLock).
    explicit SharedStore(std::optional<QString> containerPath = std::nullopt,
                         const Clock &clock = Clock::system(),
                         LockFileCalls lockCalls = LockFileCalls::system());

    SharedStore(const SharedStore &) = delete;
    SharedStore &operator=(const SharedStore &) = delete;

    // The process-wide store on the configured container; built on first use, never released.
    static SharedStore &shared();

    QUrl stateURL() const { return QUrl::fromLocalFile(m_statePath); }
    QUrl queueRootURL() const { return QUrl::fromLocalFile(m_queueRootPath); }
    QUrl incomingRootURL() const { return QUrl::fromLocalFile(m_incomingRootPath); }
    bool isContainerAvailable() const;

    CompanionState loadState() const;
    // Reads the state, lets `change` modify it and writes the result, all under the
    // exclusive lock. When `change` throws, its exception passes through unchanged and
    // nothing is written.
    void mutate(const std::function<void(CompanionState &)> &change);

    void removeJob(const QUuid &id);
    QUrl resolveStagedFileURL(const QString &stagedRelativePath) const;
    void removeStagedFile(const QString &stagedRelativePath);
    void removeJobFolderIfEmpty(const QUuid &jobID);
    static void protectFile(const QUrl &url);

    // Named changes of the state, each one mutate().
    void upsertAccount(const StoredAccount &account, bool makeActive);
    void removeAccount(const QString &id);
    // Throws the refusal removeAccount would give for `id` in `state` now (the owner of
    // the enrolled Studio must be unlocked and recently authenticated); else returns.
    void requireAccountRemovable(const CompanionState &state, const QString &id) const;
    void setActiveAccount(const std::optional<QString> &id);
    void enrollStudio(const EnrolledStudio &enrollment);
    void removeStudioEnrollment(const QString &ownerAccountID);
    void markNeedsReauthentication(const QString &accountID);
    void lockProtectedAccounts();
    void extendInteractiveUnlock(const QString &accountID);
    void updateStudioRoster(const QList<EngineerIdentity> &roster);
    void updateJob(const UploadJob &job);
    void retryJob(const QUuid &id);

    // Hears every state this store writes, once it is in place: a reader of the file in
    // this process thus also sees what this process changed between its readings. Used
    // from the store's thread; a listener must not use the store. Returns the id that
    // removes it.
    int addWriteListener(std::function<void(const CompanionState &)> listener);
    void removeWriteListener(int id);

    // Removes the share folders of share tools that no longer run (ended by a signal, a
    // crash or a logout before they cleaned up), with their lock files, and those whose
    // lock entry is no file (a folder, a link: no tool can hold one), links never
    // followed; a share whose tool still runs is never touched. Both programs call it
    // when they start. Never throws: what cannot be removed now is tried again at the
    // next start.
    void removeAbandonedShares() noexcept;

    // The share tool's operations (SharedStoreStaging.cpp, built into the share tool only:
    // the app learns of new jobs by reading the state file and never stages anything).

    // Inserts `job` at the head of the jobs, for a stored account with an Engineer
    // identity; a job already stored is left as it is.
    void appendJob(const UploadJob &job);
    // The folder of one share request or one job, created 0700 when missing. The share
    // folder is marked as in use by this process until removeIncomingShare().
    QUrl incomingDirectory(const QUuid &shareID);
    QUrl queueDirectory(const QUuid &jobID);
    // Moves a private copy from the share folder into the job's folder by renaming it:
    // the bytes validated are the bytes uploaded, and a failed move or permission change
    // leaves the copy where it was. Returns the staged relative path "<JOB>/<FILE>-<storage name>".
    QString stageFile(const QUuid &jobID, const QUuid &fileID, const QUrl &from, const QString &originalName);
    // Renames a staged file back to its private copy in the share folder, so that a
    // delivery whose job could not be queued can be sent again from the same copies.
    void unstageFile(const QString &stagedRelativePath, const QUrl &backTo);
    // Delete the folder with everything inside; a folder that does not exist is fine.
    // Removing a share folder needs no container: without one there is nothing to remove.
    void removeIncomingShare(const QUuid &shareID);
    void removeQueuedJob(const QUuid &jobID);

private:
    QUrl directory(const QUuid &id, const QString &root);
    void requireContainer() const;
    QString lockPath() const;
    QString jobFolderPath(const QUuid &jobID) const;
    // Beside the share folder, not in it: it exists before the folder and after it.
    QString shareLockPath(const QUuid &shareID) const;
    // The state the bytes of the state file hold, read faster when they are what this
    // store wrote last.
    CompanionState decodeState(const QByteArray &bytes) const;

    QString m_containerPath;
    QString m_statePath;
    QString m_queueRootPath;
    QString m_incomingRootPath;
    const Clock *m_clock;
    LockFileCalls m_lockCalls;
    // The shares of this process, marked in use while their folders exist.
    std::map<QUuid, ShareLease> m_shareLeases;
    // The state file as this store wrote it last, and the records in it that were written
    // from memory: while the file still holds these bytes, reading steps over them.
    QByteArray m_lastWritten;
    std::vector<JSONTape::KnownObject> m_lastWrittenKnown;
    std::map<int, std::function<void(const CompanionState &)>> m_writeListeners;
    int m_lastWriteListener = 0;
};

} // namespace velbrook

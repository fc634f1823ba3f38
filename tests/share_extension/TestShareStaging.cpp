/*
 * Qt tests for SharedStore's job list and staged files, and for the share intake when the
 * container is unusable or file locks are refused. Before each test, init() points a new
 * SharedStore at a freshly named container inside one temporary directory, so no state carries
 * between tests. Helpers build accounts, jobs and private copies in share folders. inodeOf
 * compares device, inode and permission bits to prove that a file was moved rather than copied,
 * and failureOf turns thrown errors into strings so expectations compare messages. One test runs
 * the STAGING_WORKER program beside the test process, starting both with a "ready"/"go" handshake
 * so that their appends overlap.
 */
#include "foundation/base/JSONCoding.h"
#include "foundation/base/VelbrookError.h"
#include "foundation/store/SharedStore.h"
#include "share_extension/LocalIntakeSource.h"
#include "share_extension/ShareIntake.h"
#include "support/NoLocks.h"
#include "support/ProcessEnd.h"
#include "support/RunSync.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <system_error>

using namespace velbrook;

namespace {

// The configuration error that every operation on an unusable container is expected to throw.
const QString unavailableMessage = QStringLiteral("Velbrook’s shared upload container is unavailable.");
// The authorization error that appendJob is expected to throw when the job's account is not stored
// or has no Engineer identity.
const QString noEngineerMessage =
    QStringLiteral("The selected Engineer account is not available on this Mac.");
const QString jobText = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const QUuid jobID = QUuid::fromString(jobText);
const QString fileText = QStringLiteral("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");
const QUuid fileID = QUuid::fromString(fileText);

// Identifies a file: equal device and inode numbers mean the same file. mode keeps only the
// permission bits. A default Inode, with mode -1, is what an unreadable path gives.
struct Inode {
    dev_t device = 0;
    ino_t number = 0;
    int mode = -1;
    bool operator==(const Inode &) const = default;
};

Inode inodeOf(const QString &path)
{
    struct stat info {};
    // lstat rather than stat, so a link is described itself and not its target. This lets a test
    // see that a link was left as it was.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return {};
    }
    // Masking with 07777 drops the file-type bits. For example, a regular file with rw-------
    // compares as 0600.
    return {info.st_dev, info.st_ino, int(info.st_mode & 07777)};
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, so a comparison with expected bytes fails
    // instead of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folders first, so nested paths such as "nested/deeper/a.wav" can be
    // written directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QVERIFY only returns from this helper. The failure is recorded, but the calling test carries
    // on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Without the engineer flag the account is stored with no Engineer identities, which appendJob
// refuses.
StoredAccount account(const QString &id, bool engineer)
{
    StoredAccount result;
    result.id = id;
    result.email = id + QStringLiteral("@example.com");
    result.addedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    if (engineer) {
        result.engineers = {EngineerIdentity{11, 7, QStringLiteral("North Room"), QStringLiteral("Ada"),
                                             QStringLiteral("Mix engineer"), std::nullopt}};
    }
    return result;
}

// Fixed timestamps keep stored jobs comparable from run to run.
UploadJob job(const QUuid &id, const QString &accountID, const QString &label = QString())
{
    UploadJob result;
    result.id = id;
    result.accountID = accountID;
    result.sessionLabel = label;
    result.createdAt = result.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return result;
}

// A VelbrookError's message, "<file system>" for the file system's refusal, empty for none.
QString failureOf(const std::function<void()> &operation)
{
    // Other exception types are not caught here and reach QTest as unexpected exceptions.
    try {
        operation();
    } catch (const VelbrookError &error) {
        return error.message();
    } catch (const std::system_error &) {
        return QStringLiteral("<file system>");
    }
    return QString();
}

} // namespace

// The QTemporaryDir lasts for the whole class, while the container and store are replaced before
// each test function.
class TestShareStaging : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_container;
    std::unique_ptr<SharedStore> m_store;

    QString path(const QString &relative) const { return m_container + u'/' + relative; }
    QString statePath() const { return path(QStringLiteral("companion-state.json")); }
    QString jobFolder() const { return path(QStringLiteral("UploadQueue/") + jobText); }

    // A private copy in a share folder, as the intake leaves it.
    QString privateCopy(const QUuid &shareID, const QString &name, const QByteArray &bytes)
    {
        // The random uuid prefix lets two copies with the same name sit in one share folder, as
        // the second copy in stagingRenamesThePrivateCopy needs.
        const QString copy = m_store->incomingDirectory(shareID).toLocalFile() + u'/' +
                             JSONValue::uuidText(QUuid::createUuid()) + u'-' + name;
        writeFile(copy, bytes);
        return copy;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // A random folder name gives each test an empty container inside the shared temporary
        // directory.
        m_container =
            m_dir.filePath(QStringLiteral("group-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
        m_store = std::make_unique<SharedStore>(m_container);
    }

    void appendingPutsTheNewestJobFirstAndOnlyOnce()
    {
        m_store->upsertAccount(account(QStringLiteral("eng"), true), true);
        const QUuid first = QUuid::createUuid();
        const QUuid second = QUuid::createUuid();

        m_store->appendJob(job(first, QStringLiteral("eng"), QStringLiteral("first")));
        m_store->appendJob(job(second, QStringLiteral("eng"), QStringLiteral("second")));
        // Appending an id that is already stored keeps the first version in its old place. That is
        // why the count is 2 and the label is still "first".
        m_store->appendJob(job(first, QStringLiteral("eng"), QStringLiteral("first, again")));

        const QList<UploadJob> jobs = m_store->loadState().jobs;
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs[0].id, second);
        QCOMPARE(jobs[1].id, first);
        QCOMPARE(jobs[1].sessionLabel, QStringLiteral("first"));
    }

    void appendingNeedsAStoredEngineer_data()
    {
        QTest::addColumn<QString>("accountID");
        QTest::newRow("account without an Engineer identity") << "studio-owner";
        QTest::newRow("account not stored") << "someone-else";
    }

    void appendingNeedsAStoredEngineer()
    {
        QFETCH(QString, accountID);
        m_store->upsertAccount(account(QStringLiteral("studio-owner"), false), true);
        m_store->upsertAccount(account(QStringLiteral("eng"), true), false);
        // A first successful append makes the state file exist, so its bytes can be compared after
        // the refused append.
        m_store->appendJob(job(QUuid::createUuid(), QStringLiteral("eng")));
        const QByteArray before = contents(statePath());

        try {
            m_store->appendJob(job(QUuid::createUuid(), accountID));
            QFAIL("appended");
        } catch (const VelbrookError &error) {
            QCOMPARE(error.errorCase(), VelbrookError::Case::authorization);
            QCOMPARE(error.message(), noEngineerMessage);
        }
        // Equal bytes show that the refused append wrote nothing.
        QCOMPARE(contents(statePath()), before);
    }

    void twoProgramsAppendAtOnce()
    {
        // 150 jobs from each program makes 300 stored jobs.
        constexpr int jobsEach = 150;
        m_store->upsertAccount(account(QStringLiteral("eng"), true), true);
        QProcess worker;
        // STAGING_WORKER is the path to the helper program. Its arguments are the verb, the
        // container, the account and the count.
        worker.start(QStringLiteral(STAGING_WORKER), {QStringLiteral("append"), m_container,
                                                      QStringLiteral("eng"), QString::number(jobsEach)});
        // "ready" arrives only after the worker has built its store, so "go" starts the two append
        // loops together.
        QVERIFY2(worker.waitForReadyRead(30000), worker.readAllStandardError().constData());
        QCOMPARE(worker.readLine(), QByteArray("ready\n"));
        // Both start at the same moment, so their appends contend for the state file.
        worker.write("go\n");
        QVERIFY(worker.waitForBytesWritten(30000));
        for (int i = 0; i < jobsEach; ++i) {
            m_store->appendJob(
                job(QUuid::createUuid(), QStringLiteral("eng"), QStringLiteral("test-%1").arg(i)));
        }
        // The worker must have finished before the state is read. Otherwise its jobs could still
        // be missing.
        QVERIFY2(test::endsWithZero(worker, 60000), worker.readAllStandardError().constData());

        // Each program's jobs are all there, the newest of each first.
        QStringList fromTest;
        QStringList fromWorker;
        QList<bool> writers;
        for (const UploadJob &stored : m_store->loadState().jobs) {
            // Test labels begin "test-" and worker labels begin "worker-", so the first letter
            // tells the writer.
            const bool byTest = stored.sessionLabel.startsWith(u't');
            (byTest ? fromTest : fromWorker).append(stored.sessionLabel);
            writers.append(byTest);
        }
        QStringList expectedTest;
        QStringList expectedWorker;
        // Expected lists run from 149 down to 0 because each new job goes in front.
        for (int i = jobsEach - 1; i >= 0; --i) {
            expectedTest.append(QStringLiteral("test-%1").arg(i));
            expectedWorker.append(QStringLiteral("worker-%1").arg(i));
        }
        QCOMPARE(fromTest, expectedTest);
        QCOMPARE(fromWorker, expectedWorker);
        // They took turns: each wrote between jobs of the other, so the lock really was shared.
        qsizetype turns = 0;
        // Counts neighbouring jobs with different writers. For example, T T W W T gives 2.
        for (qsizetype i = 1; i < writers.size(); ++i) {
            turns += writers[i] != writers[i - 1];
        }
        qInfo("%lld changes of writer among the %lld stored jobs", qint64(turns), qint64(writers.size()));
        // A count of 1 would mean one program's jobs all came after the other's.
        QVERIFY2(turns >= 2, "one program wrote all its jobs before the other began");
    }

    void stagingRenamesThePrivateCopy()
    {
        const QUuid shareID = QUuid::createUuid();
        const QString copy = privateCopy(shareID, QStringLiteral("Mix__final_.WAV"), "mix");
        // The copy gets mode 0604, so the check below shows that staging sets the mode to 0600.
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        const Inode before = inodeOf(copy);

        const QString staged =
            m_store->stageFile(jobID, fileID, QUrl::fromLocalFile(copy), QStringLiteral("Mix (final).WAV"));

        QCOMPARE(staged, jobText + u'/' + fileText + QStringLiteral("-Mix__final_.WAV"));
        const QString stagedPath = m_store->resolveStagedFileURL(staged).toLocalFile();
        QVERIFY(!QFileInfo::exists(copy));
        // The same file, moved: never a second copy of the bytes.
        QCOMPARE(inodeOf(stagedPath), (Inode{before.device, before.number, 0600}));
        QCOMPARE(contents(stagedPath), QByteArray("mix"));
        // The job folder is created owner-only.
        QCOMPARE(inodeOf(jobFolder()).mode, 0700);

        // The same name again in the same job: the file ids keep them apart.
        const QString again = privateCopy(shareID, QStringLiteral("Mix__final_.WAV"), "mix 2");
        const QString second = m_store->stageFile(jobID, QUuid::createUuid(), QUrl::fromLocalFile(again),
                                                  QStringLiteral("Mix (final).WAV"));
        QVERIFY(second != staged);
        // The first staged file still holds its own bytes after a second file with the same name
        // was staged.
        QCOMPARE(contents(stagedPath), QByteArray("mix"));
        QCOMPARE(QDir(jobFolder()).entryList(QDir::Files).size(), 2);
    }

    void stagingMovesOnlyPrivateCopies_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a person's own file") << "outside";
        QTest::newRow("a link in the share folder") << "link";
        QTest::newRow("destination taken by a folder") << "folder at destination";
    }

    // In each case the file system refuses the move, and the source stays exactly as it was.
    void stagingMovesOnlyPrivateCopies()
    {
        QFETCH(QString, kind);
        const QUuid shareID = QUuid::createUuid();
        QString from;
        if (kind == u"outside") {
            from =
                m_dir.filePath(QStringLiteral("own-%1.wav").arg(QUuid::createUuid().toString(QUuid::Id128)));
            writeFile(from, "own");
        } else if (kind == u"link") {
            const QString target = privateCopy(shareID, QStringLiteral("take.wav"), "own");
            from = m_store->incomingDirectory(shareID).toLocalFile() + QStringLiteral("/link.wav");
            // A link inside the share folder that points at a real private copy. Staging must not
            // move it.
            QVERIFY(QFile::link(target, from));
        } else {
            from = privateCopy(shareID, QStringLiteral("take.wav"), "own");
            QVERIFY(QDir().mkpath(jobFolder() + u'/' + fileText + QStringLiteral("-take.wav/inside")));
        }
        const Inode before = inodeOf(from);

        QCOMPARE(failureOf([&] {
                     m_store->stageFile(jobID, fileID, QUrl::fromLocalFile(from), QStringLiteral("take.wav"));
                 }),
                 QStringLiteral("<file system>"));
        QCOMPARE(inodeOf(from), before);
        // No regular file may appear at the destination, not even in the folder case.
        QVERIFY(!QFileInfo(jobFolder() + u'/' + fileText + QStringLiteral("-take.wav")).isFile());
    }

    // A job that could not be queued gives its files back, so the same copies can be sent again.
    void unstagingPutsTheCopyBack()
    {
        const QUuid shareID = QUuid::createUuid();
        const QString copy = privateCopy(shareID, QStringLiteral("take.wav"), "take");
        const Inode before = inodeOf(copy);
        const QString staged =
            m_store->stageFile(jobID, fileID, QUrl::fromLocalFile(copy), QStringLiteral("take.wav"));
        const QString outside = m_dir.filePath(QStringLiteral("elsewhere.wav"));

        // Putting the file back outside a share folder is refused, and nothing is created there.
        QCOMPARE(failureOf([&] { m_store->unstageFile(staged, QUrl::fromLocalFile(outside)); }),
                 QStringLiteral("<file system>"));
        QVERIFY(!QFileInfo::exists(outside));
        // A relative path that climbs out with ".." is refused with a validation message rather
        // than a file-system error.
        QCOMPARE(failureOf([&] {
                     m_store->unstageFile(jobText + QStringLiteral("/../x.wav"), QUrl::fromLocalFile(copy));
                 }),
                 QStringLiteral("The staged file path is invalid."));

        m_store->unstageFile(staged, QUrl::fromLocalFile(copy));
        // Once its file is back, removing the job deletes the job folder.
        m_store->removeQueuedJob(jobID);

        // The same inode is back at the original path, so the bytes were moved, not copied.
        QCOMPARE(inodeOf(copy).number, before.number);
        QCOMPARE(contents(copy), QByteArray("take"));
        QVERIFY(!QFileInfo::exists(jobFolder()));
        const QUuid nextJob = QUuid::createUuid();
        // The restored copy can be staged again under a new job.
        const QString restaged =
            m_store->stageFile(nextJob, fileID, QUrl::fromLocalFile(copy), QStringLiteral("take.wav"));
        QCOMPARE(contents(m_store->resolveStagedFileURL(restaged).toLocalFile()), QByteArray("take"));
    }

    void foldersAreCreatedKeptAndRemoved()
    {
        const QUuid shareID = QUuid::createUuid();
        const QUuid otherShare = QUuid::createUuid();
        const QString copy = privateCopy(shareID, QStringLiteral("take.wav"), "take");
        privateCopy(otherShare, QStringLiteral("other.wav"), "other");
        // incomingDirectory names the folder that already holds the copy and does not make
        // another.
        QCOMPARE(m_store->incomingDirectory(shareID).toLocalFile(), QFileInfo(copy).absolutePath());
        QVERIFY(QFileInfo::exists(copy));
        QCOMPARE(inodeOf(QFileInfo(copy).absolutePath()).mode, 0700);
        QCOMPARE(m_store->queueDirectory(jobID).toLocalFile(), jobFolder());
        QCOMPARE(inodeOf(jobFolder()).mode, 0700);

        // Links inside are removed, not followed.
        const QString outside =
            m_dir.filePath(QStringLiteral("keep-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
        writeFile(outside + QStringLiteral("/keep.wav"), "keep");
        const QString shareFolder = QFileInfo(copy).absolutePath();
        // Links to a folder and a file outside the container. Removal must not reach their
        // targets.
        QVERIFY(QFile::link(outside, shareFolder + QStringLiteral("/folder-link")));
        QVERIFY(QFile::link(outside + QStringLiteral("/keep.wav"),
                            jobFolder() + QStringLiteral("/file-link.wav")));
        writeFile(shareFolder + QStringLiteral("/nested/deeper/a.wav"), "a");

        // Each removal is called twice. The second calls find nothing to remove and must not
        // throw.
        m_store->removeIncomingShare(shareID);
        m_store->removeQueuedJob(jobID);
        m_store->removeIncomingShare(shareID);
        m_store->removeQueuedJob(jobID);

        QVERIFY(!QFileInfo::exists(shareFolder));
        QVERIFY(!QFileInfo::exists(jobFolder()));
        // The link's target outside the container keeps its bytes.
        QCOMPARE(contents(outside + QStringLiteral("/keep.wav")), QByteArray("keep"));
        // Only the removed share's folder goes. The other share's folder stays.
        QCOMPARE(QDir(path(QStringLiteral("IncomingShares"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{JSONValue::uuidText(otherShare)});
        // The UploadQueue folder itself stays after its job folder is removed.
        QVERIFY(QFileInfo(path(QStringLiteral("UploadQueue"))).isDir());
    }

    // The system's words ("Permission denied", "Is a directory") go to the log only.
    void aShareLockThatCannotBeMadeSaysWhatToDo()
    {
        const QUuid share = QUuid::createUuid();
        // A folder at the lock file's path ".<share>.lock" stops the lock file from being made.
        QVERIFY(QDir().mkpath(
            path(QStringLiteral("IncomingShares/.") + JSONValue::uuidText(share) + QStringLiteral(".lock"))));

        QCOMPARE(failureOf([&] { m_store->incomingDirectory(share); }),
                 QStringLiteral("Velbrook couldn’t set aside a place for this share’s files. Make sure your "
                                "home folder isn’t full or read-only, then share the files again."));
        // Failing to make the lock leaves no share folder behind.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("IncomingShares/") + JSONValue::uuidText(share))));
    }

    // Where flock refuses (a network home without its lock service), every start made its
    // share's lock file and left it, and each later start warned once more about each one
    // it could not sweep. What was there before stays: on a shared home it may be a share
    // at work on another computer.
    void startsWithoutLocksLeaveNoLockFileBehind_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("nothing") << "";
        QTest::newRow("another share's lock file") << "lock file";
        QTest::newRow("another share's folder without its lock file") << "folder";
    }

    void startsWithoutLocksLeaveNoLockFileBehind()
    {
        QFETCH(QString, before);
        const QString incoming = path(QStringLiteral("IncomingShares"));
        const QString other = JSONValue::uuidText(QUuid::createUuid());
        if (before == u"lock file") {
            // A lock file of another share, which the sweep must leave alone.
            writeFile(incoming + QStringLiteral("/.") + other + QStringLiteral(".lock"), "");
        } else if (before == u"folder") {
            // Another share's folder without its lock file, which must also stay.
            writeFile(incoming + u'/' + other + QStringLiteral("/copy.wav"), "copy");
        }
        const auto entries = [&] {
            // Hidden entries are included so that the dot-named lock files are counted.
            return QDir(incoming).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                            QDir::NoDotAndDotDot);
        };
        const QStringList there = entries();
        const QString take = m_dir.filePath(QStringLiteral("take.wav"));
        writeFile(take, "take");
        const QList<std::shared_ptr<IntakeSource>> items{
            std::make_shared<LocalIntakeSource>(QFile::encodeName(take))};

        // As the share tool starts: the sweep, then the intake of a new share.
        for (int start = 0; start < 3; ++start) {
            // Each pass acts as a fresh start, with a store built using test::noLocks(ENOLCK) as
            // its lock calls.
            SharedStore store(m_container, Clock::system(), test::noLocks(ENOLCK));
            store.removeAbandonedShares();
            // Every start fails with the lock message and not with a file-system error.
            QCOMPARE(failureOf([&] {
                         test::runSync(ShareIntake::loadFiles(items, QUuid::createUuid(), store, nullptr));
                     }),
                     LockFileCalls::noLocksMessage());
        }

        // After three starts the folder lists the same entries as before: nothing added and
        // nothing swept.
        QCOMPARE(entries(), there);
    }

    void unavailableContainerRefusesWhatNeedsIt()
    {
        // /dev/null exists but is not a folder, so nothing can be created inside it.
        SharedStore store(QStringLiteral("/dev/null"));
        // stateURL does not throw and answers /dev/null itself.
        QCOMPARE(store.stateURL().toLocalFile(), QStringLiteral("/dev/null"));
        const QUrl copy =
            QUrl::fromLocalFile(QStringLiteral("/dev/null/") + fileText + QStringLiteral("-take.wav"));
        // Each operation is named, so a failure names the one that did not throw as expected.
        const QList<std::pair<const char *, std::function<void()>>> operations{
            {"incomingDirectory",
             [&] {
                 store.incomingDirectory(QUuid::createUuid());
             }},
            {"queueDirectory",
             [&] {
                 store.queueDirectory(jobID);
             }},
            {"stageFile",
             [&] {
                 store.stageFile(jobID, fileID, copy, QStringLiteral("take.wav"));
             }},
            {"unstageFile",
             [&] {
                 store.unstageFile(jobText + QStringLiteral("/take.wav"), copy);
             }},
            {"removeQueuedJob",
             [&] {
                 store.removeQueuedJob(jobID);
             }},
            {"appendJob",
             [&] {
                 store.appendJob(job(jobID, QStringLiteral("eng")));
             }},
            {"loadFiles",
             [&] {
                 const QList<std::shared_ptr<IntakeSource>> items{
                     std::make_shared<LocalIntakeSource>(QByteArrayLiteral("/dev/null"))};
                 test::runSync(ShareIntake::loadFiles(items, QUuid::createUuid(), store, nullptr));
             }},
        };
        for (const auto &[name, operation] : operations) {
            try {
                operation();
                // Reached only when the operation returned without throwing.
                QFAIL(name);
            } catch (const VelbrookError &error) {
                QVERIFY2(error.errorCase() == VelbrookError::Case::configuration, name);
                QVERIFY2(error.message() == unavailableMessage, name);
            }
        }
        // Called outside a try: removing a share from an unusable container must return without
        // throwing.
        store.removeIncomingShare(QUuid::createUuid());
    }
};

// QTEST_GUILESS_MAIN runs the tests under QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestShareStaging)
#include "TestShareStaging.moc"

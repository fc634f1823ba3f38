/*
 * Exercises SharedStore, the store that keeps shared state in one JSON file inside a container
 * folder, and QueueRunnerLock, using a Qt Test class. Each test gets a fresh, not-yet-created
 * container path from init(), builds a store on it, and then checks file modes, exact file bytes,
 * thrown error types and messages, and what other processes find. A hand-written state document,
 * altered by byte replacement, drives the tests that check which files loading refuses and that a
 * refused file is left byte for byte as it was. Helper processes, the store worker and a queue
 * lock holder, check locking across programs. LockFileCalls hooks stand in failing open or flock
 * calls without a real file system that lacks locks.
 */
#include "TreeStateEncoder.h"

#include "foundation/base/JSONCoding.h"
#include "foundation/base/JSONTextWriter.h"
#include "foundation/base/VelbrookError.h"
#include "foundation/store/QueueRunnerLock.h"
#include "foundation/store/SharedStore.h"
#include "support/LoggedLines.h"
#include "support/NoLocks.h"
#include "support/ProcessEnd.h"
#include "support/QueueLockHolder.h"
#include "support/TemporaryContainer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace velbrook;

namespace {

// Compared word for word with thrown messages, so the typographic apostrophe must stay as it is.
const QString unavailableMessage = QStringLiteral("Velbrook’s shared upload container is unavailable.");
const QString invalidPathMessage = QStringLiteral("The staged file path is invalid.");
// The upper-case hyphenated text of jobID. Staged paths built from it therefore name jobID's
// folder under the queue root, and jobFolder() uses the same text.
const QString jobText = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const QUuid jobID = QUuid::fromString(jobText);

// The text both loadState and mutate must throw when the version in the state file is refused;
// refusedStateFilesStayUntouched compares it exactly.
const QString otherVersionMessage = QStringLiteral(
    "Velbrook’s saved state was written by another version of Velbrook and was left unchanged. "
    "Install the latest version of Velbrook to go on.");

// An empty exception type no store code throws. Catching it proves the closure's own exception
// came out of mutate unchanged and was not wrapped or swallowed.
class ClosureError : public std::exception {};

// A state file as another program (or a damaged disk) may leave it: one job with one file
// of 100 bytes, 40 of them uploaded.
const QByteArray handWrittenQueuedFile =
    R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3","originalName":"mix.wav","preparedUpload":)"
    R"({"bucket":"b","fileName":"x.wav","fileSize":100,"path":"p","signedUrl":"https:\/\/s.example.com\/x",)"
    R"("token":"t","uploadedBytes":40},"progress":0.4,"size":100,"stagedRelativePath":"x","status":"uploading"})";

// Builds one job's JSON text around the given files, by default the single file above. Keys are
// listed in alphabetical order, and refusedStateFilesStayUntouched first checks that the store
// accepts this exact document.
QByteArray handWrittenJob(const QByteArray &files = handWrittenQueuedFile)
{
    return R"({"accountID":"user-1","artistName":"Mara","bookingID":501,"createdAt":"2026-01-01T00:00:00Z",)"
           R"("files":[)" +
           files +
           R"(],"heldForPayment":false,"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","sessionLabel":"Mix",)"
           R"("status":"uploading","studioName":"North","updatedAt":"2026-01-01T00:00:00Z"})";
}

// Wraps the job texts in a top-level document with no accounts and version 1; two jobs are passed
// in as one comma-joined byte array.
QByteArray handWrittenFile(const QByteArray &jobs = handWrittenJob())
{
    return R"({"accounts":[],"jobs":[)" + jobs + R"(],"version":1})";
}

// Applies each (from, to) pair in order to the default document, and each replacement hits every
// occurrence. For example {"\"version\":1", "\"version\":2"} gives the same file claiming version
// 2. A pattern that is absent ends the run with qFatal, so a row can never quietly test the
// unaltered document.
QByteArray changed(QList<QPair<QByteArray, QByteArray>> changes)
{
    QByteArray document = handWrittenFile();
    for (const auto &[from, to] : changes) {
        if (!document.contains(from)) {
            qFatal("the hand-written state file has no %s", from.constData());
        }
        document.replace(from, to);
    }
    return document;
}

// Uses lstat, so a symbolic link reports its own mode and not its target's. The 07777 mask drops
// the file-type bits: a regular file at 0100600 yields 0600. A missing path yields -1, which no
// expected mode equals.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// A file that cannot be opened reads as an empty array, so comparing a missing state file with
// QByteArray() passes.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders first, so one call can place a file deep inside a job or share
// folder that does not exist yet.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Fully determined by the id, with the email derived from it and a fixed addedAt. Two calls with
// one id therefore compare equal, which lets tests build expected states separately.
StoredAccount account(const QString &id)
{
    StoredAccount result;
    result.id = id;
    result.email = id + QStringLiteral("@example.com");
    result.addedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return result;
}

// Each call draws a new random file id, so files made by separate calls never share an id;
// duplicate ids are tested only through the hand-written JSON.
QueuedFile queuedFile(const QString &stagedRelativePath)
{
    QueuedFile file;
    file.id = QUuid::createUuid();
    file.originalName = QStringLiteral("mix.wav");
    file.stagedRelativePath = stagedRelativePath;
    return file;
}

// Fixed account and timestamps, with createdAt equal to updatedAt, so a job built twice from one
// id serializes to the same text.
UploadJob job(const QUuid &id, const QList<QueuedFile> &files = {})
{
    UploadJob result;
    result.id = id;
    result.accountID = QStringLiteral("user-1");
    result.files = files;
    result.createdAt = result.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return result;
}

// Serializes one job with the same JSONTextWriter path, so its length can be measured against what
// the store writes.
QByteArray textOf(const UploadJob &job)
{
    JSONTextWriter writer;
    job.writeJson(writer);
    return writer.take();
}

// Two jobs, the first exactly as long as the second is up to the end of its file: in a
// file that holds them in the other order, where the store's own write ended the first
// job there stands the end of an object again, the second's file.
QList<UploadJob> jobsOfOneShape()
{
    // The file's id is fixed so its text length does not depend on a random value, and
    // jobsOfOneShape returns the same lengths on every call.
    QueuedFile file = queuedFile(jobText + QStringLiteral("/a.wav"));
    file.id = QUuid::fromString(QLatin1StringView("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3"));
    UploadJob withFile = job(jobID, {file});
    UploadJob plain = job(QUuid::fromString(QLatin1StringView("11111111-2222-4333-8444-555555555555")));
    withFile.artistName = plain.artistName = QStringLiteral("Mara");
    // Position just past the closing brace of the job's last file. For example, if "}]," starts at
    // index 200, fileEnd is 201, the length of the text up to and including that brace.
    const qsizetype fileEnd = textOf(withFile).indexOf("}],") + 1;
    // How many characters the file-less job must gain to reach fileEnd. For example, 150
    // characters against a fileEnd of 201 gives a padding of 51.
    const qsizetype padding = fileEnd - textOf(plain).size();
    if (padding <= 0) {
        qFatal("the job without files is longer than the other one up to its file");
    }
    // The padding goes into the label as that many 'x' characters; the job names were set equal
    // first, so only the label makes up the difference.
    plain.sessionLabel = QString(padding, u'x');
    // The file-less job comes first, the order the test later swaps so that one job's end lands
    // where the other's file ended.
    return {plain, withFile};
}

// Runs the operation and returns what() of a caught Error, read as UTF-8, or "<no error>" if
// nothing was thrown. Exceptions of other types pass through to the test.
template <typename Error> QString messageOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const Error &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no error>");
}

} // namespace

// Each test works in its own container under one temporary directory, which removes everything
// when the object is destroyed.
class TestSharedStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set afresh by init() before every test to a path that does not exist yet; the store under
    // test creates it.
    QString m_container;

    // Joins a relative path onto the container; statePath and jobFolder build on it, with
    // jobFolder using jobText's upper-case form.
    QString path(const QString &relative) const { return m_container + u'/' + relative; }
    QString statePath() const { return path(QStringLiteral("companion-state.json")); }
    QString jobFolder() const { return path(QStringLiteral("UploadQueue/") + jobText); }

    // Starts a reader that loads the state in a loop until `stopFile` exists; true once it
    // has read, so that what follows happens beside it on any machine.
    bool startReader(QProcess &reader, const QString &stopFile) const
    {
        // Runs the worker in "read" mode with the container and the stop file. Returns true only
        // once its first output line is "reading\n" within 30 seconds, so the reader is already
        // looping before the caller goes on.
        reader.start(QStringLiteral(STORE_WORKER), {QStringLiteral("read"), m_container, stopFile});
        return reader.waitForReadyRead(30000) && reader.readLine() == "reading\n";
    }

    // What a second program finds when it tries the upload queue's lock now.
    QByteArray queueLockStandingElsewhere() const
    {
        // Asks a holder program to take the queue lock, then lets it end. If it does not end, the
        // result is "did not end", so the comparison fails with readable text instead of a stale
        // answer.
        test::QueueLockHolder other(m_container);
        return other.letGo() ? other.standing() : QByteArray("did not end");
    }

private slots:
    // Qt Test calls init before every test function; the random group name keeps each test from
    // seeing another's files.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_container =
            m_dir.filePath(QStringLiteral("group-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
    }

    // With the umask at 0, nothing narrows the modes the store asks for, so 0700 and 0600 below
    // show the store's own choices; the scope guard restores the mask even if a check fails.
    void freshContainerIsPrivateAndStartsEmpty()
    {
        // A wide-open umask must not widen anything the store creates.
        const mode_t previousMask = ::umask(0);
        const auto restoreMask = qScopeGuard([&] { ::umask(previousMask); });
        SharedStore store(m_container);
        // Constructing the store is enough to create the container and both subfolders, each with
        // mode 0700.
        QCOMPARE(modeOf(m_container), 0700);
        QCOMPARE(modeOf(path(QStringLiteral("UploadQueue"))), 0700);
        QCOMPARE(modeOf(path(QStringLiteral("IncomingShares"))), 0700);

        // With no state file, loading gives the empty state and creates no file; only the first
        // mutate below writes one.
        QVERIFY(store.loadState() == CompanionState::empty());
        QVERIFY(!QFile::exists(statePath()));

        store.mutate([](CompanionState &state) { state.accounts.append(account(QStringLiteral("user-1"))); });

        QCOMPARE(modeOf(statePath()), 0600);
        QCOMPARE(store.stateURL(), QUrl::fromLocalFile(statePath()));
        CompanionState expected;
        expected.accounts = {account(QStringLiteral("user-1"))};
        // The written file must match the TreeStateEncoder encoding of the expected state byte for
        // byte, not just decode to the same state.
        QCOMPARE(contents(statePath()), test::TreeStateEncoder::encode(expected));
        QVERIFY(store.loadState() == expected);
        // Only the lock file and the folders sit beside the state file: no temporary left.
        QStringList entries =
            QDir(m_container).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Sorted so the comparison does not depend on the order entryList returns.
        entries.sort();
        QCOMPARE(entries,
                 QStringList({QStringLiteral(".companion-state.lock"), QStringLiteral("IncomingShares"),
                              QStringLiteral("UploadQueue"), QStringLiteral("companion-state.json")}));
    }

    // Someone else widens the modes between writes, to 0604 on the file and 0755 on the container.
    // Even an empty mutate must narrow both back to 0600 and 0700.
    void everyWriteRestoresPrivatePermissions()
    {
        SharedStore store(m_container);
        store.mutate([](CompanionState &) {});
        QVERIFY(QFile::setPermissions(statePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        QVERIFY(::chmod(QFile::encodeName(m_container).constData(), 0755) == 0);

        store.mutate([](CompanionState &) {});
        QCOMPARE(modeOf(statePath()), 0600);
        QCOMPARE(modeOf(m_container), 0700);
    }

    void theDefaultStoreUsesTheConfiguredContainer()
    {
        // TemporaryContainer supplies the configuration the argument-less constructor reads; the
        // container it names is created with mode 0700.
        test::TemporaryContainer container;
        SharedStore store;
        QVERIFY(store.isContainerAvailable());
        QCOMPARE(store.queueRootURL(),
                 QUrl::fromLocalFile(container.containerPath() + QStringLiteral("/UploadQueue")));
        QCOMPARE(modeOf(container.containerPath()), 0700);

        // With this group value the default store has no container: it reports unavailable and
        // points its state URL at /dev/null.
        container.writeInfo({{QStringLiteral("VelbrookAppGroup"), QStringLiteral("a/b")}});
        SharedStore unusable;
        QVERIFY(!unusable.isContainerAvailable());
        QCOMPARE(unusable.stateURL(), QUrl::fromLocalFile(QStringLiteral("/dev/null")));
    }

    // Each row names how a mutation fails: by the closure throwing, by decoding the existing file,
    // by encoding a value JSON cannot hold, or by producing a state that loading would refuse. The
    // extra "kept" key in the valid file lets the byte comparison show that no rewrite happened.
    void failedMutationWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("initial"); // a null array: no state file
        QTest::addColumn<QString>("failure");
        const QByteArray valid = R"({"accounts":[],"jobs":[],"version":1,"kept":"as is"})";
        QTest::newRow("closure throws") << valid << "closure";
        QTest::newRow("closure throws, no file yet") << QByteArray() << "closure";
        QTest::newRow("invalid JSON") << QByteArray("{\"version\":1,") << "decoding";
        QTest::newRow("required key missing") << QByteArray(R"({"version":1,"accounts":[]})") << "decoding";
        QTest::newRow("value JSON cannot carry") << valid << "encoding";
        QTest::newRow("value no state can hold") << valid << "impossible";
    }

    void failedMutationWritesNothing()
    {
        QFETCH(QByteArray, initial);
        QFETCH(QString, failure);
        SharedStore store(m_container);
        if (!initial.isNull()) {
            writeFile(statePath(), initial);
        }
        bool closureRan = false;
        // In the closure row the state is changed before the throw, so any write of the
        // half-finished state would show up in the file.
        const auto change = [&](CompanionState &state) {
            closureRan = true;
            if (failure == u"closure") {
                state.accounts.append(account(QStringLiteral("half-done")));
                throw ClosureError();
            }
            state.jobs.append(job(jobID, {queuedFile(jobText + QStringLiteral("/a.wav"))}));
            // NaN cannot be written as JSON, so the encoding row fails on writing. A progress of
            // 1.5 encodes but lies outside the 0 to 1 range loading accepts, as the refused-file
            // rows show.
            state.jobs[0].files[0].progress =
                failure == u"encoding" ? std::numeric_limits<double>::quiet_NaN() : 1.5;
        };

        if (failure == u"closure") {
            QVERIFY_THROWS_EXCEPTION(ClosureError, store.mutate(change));
        } else if (failure == u"decoding") {
            // The existing file does not decode, so both calls fail before the closure is ever
            // reached.
            QVERIFY_THROWS_EXCEPTION(JSONDecodingError, store.mutate(change));
            QVERIFY_THROWS_EXCEPTION(JSONDecodingError, store.loadState());
            QVERIFY(!closureRan);
        } else if (failure == u"encoding") {
            QVERIFY_THROWS_EXCEPTION(JSONEncodingError, store.mutate(change));
        } else {
            // Written, it would lock every later load out.
            QVERIFY_THROWS_EXCEPTION(JSONDecodingError, store.mutate(change));
        }

        // After any failure the file exists only if it did before, keeps its exact bytes, and no
        // temporary named after the state file is left behind.
        QCOMPARE(QFile::exists(statePath()), !initial.isNull());
        QCOMPARE(contents(statePath()), initial.isNull() ? QByteArray() : initial);
        QCOMPARE(QDir(m_container)
                     .entryList({QStringLiteral(".companion-state.json.*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // A reader in this process hears each state the store wrote, as it now stands in the
    // file, and nothing of a change that failed or of a listener it removed.
    void writeListenersHearWhatWasWritten()
    {
        SharedStore store(m_container);
        QList<CompanionState> heard;
        // The returned integer identifies the listener for removeWriteListener; the list collects
        // every state passed to it.
        const int listener = store.addWriteListener([&](const CompanionState &state) { heard.append(state); });
        store.mutate([](CompanionState &state) { state.accounts.append(account(QStringLiteral("a"))); });
        QVERIFY_THROWS_EXCEPTION(ClosureError, store.mutate([](CompanionState &) { throw ClosureError(); }));
        // One call: the successful mutate was heard, the throwing one was not.
        QCOMPARE(heard.size(), 1);
        QVERIFY(heard.constFirst() == store.loadState());

        // After removal, even a successful write adds nothing to the list.
        store.removeWriteListener(listener);
        store.mutate([](CompanionState &state) { state.accounts.clear(); });
        QCOMPARE(heard.size(), 1);
    }

    // Each of these would lose what the file holds once the next change writes it back.
    void refusedStateFilesStayUntouched_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("refusal"); // "version" or "decoding"
        // Rows that only change the version number expect the version message; everything else
        // expects a JSONDecodingError.
        const QByteArray version = R"("version":1)";
        QTest::newRow("future version") << changed({{version, R"("version":2)"}}) << "version";
        QTest::newRow("version 0") << changed({{version, R"("version":0)"}}) << "version";
        QTest::newRow("version -1") << changed({{version, R"("version":-1)"}}) << "version";
        QTest::newRow("future version with fields this build cannot read")
            << changed({{version, R"("version":2)"}, {R"("status":"uploading"})", R"("status":"paused"})"}})
            << "version";
        // Deleting the comma and the pair together leaves valid JSON with no version key at all.
        QTest::newRow("no version") << changed({{R"(,"version":1)", ""}}) << "decoding";
        // Putting another "jobs" key before version gives the top object the same key twice.
        QTest::newRow("duplicate key at the top")
            << changed({{version, R"("jobs":[],"version":1)"}}) << "decoding";
        QTest::newRow("duplicate key spelled with an escape")
            << changed({{version, R"("jobs":[],"version":1)"}}) << "decoding";
        // The same key twice inside one job object, which an object-based parser would settle
        // silently by keeping one value.
        QTest::newRow("duplicate key inside a job")
            << changed({{R"("sessionLabel":"Mix")", R"("sessionLabel":"Mix","sessionLabel":"Other")"}})
            << "decoding";
        const QByteArray booking = R"("bookingID":501)";
        // One below the smallest 64-bit signed integer, -2^63; the next row writes the same value
        // with an exponent, and the row after is one above the largest.
        QTest::newRow("-2^63-1") << changed({{booking, R"("bookingID":-9223372036854775809)"}}) << "decoding";
        QTest::newRow("-2^63-1 with an exponent")
            << changed({{booking, R"("bookingID":-9.223372036854775809e18)"}}) << "decoding";
        QTest::newRow("2^63") << changed({{booking, R"("bookingID":9223372036854775808)"}}) << "decoding";
        // The whole preparedUpload member with its trailing comma, removed in the negative-size
        // row so that the negative size is the only out-of-range value in that file.
        const QByteArray prepared = R"("preparedUpload":{"bucket":"b","fileName":"x.wav","fileSize":100,)"
                                    R"("path":"p","signedUrl":"https:\/\/s.example.com\/x","token":"t",)"
                                    R"("uploadedBytes":40},)";
        QTest::newRow("negative size")
            << changed({{prepared, ""}, {R"("size":100)", R"("size":-1)"}}) << "decoding";
        QTest::newRow("negative prepared size")
            << changed({{R"("fileSize":100)", R"("fileSize":-1)"}}) << "decoding";
        QTest::newRow("negative uploaded bytes")
            << changed({{R"("uploadedBytes":40)", R"("uploadedBytes":-1)"}}) << "decoding";
        // 101 bytes uploaded against a fileSize of 100.
        QTest::newRow("more bytes uploaded than the file holds")
            << changed({{R"("uploadedBytes":40)", R"("uploadedBytes":101)"}}) << "decoding";
        QTest::newRow("progress above 1")
            << changed({{R"("progress":0.4)", R"("progress":1.5)"}}) << "decoding";
        QTest::newRow("progress below 0")
            << changed({{R"("progress":0.4)", R"("progress":-0.1)"}}) << "decoding";
        // 1e400 is beyond the range of a double, so it could only be read as infinite.
        QTest::newRow("progress not finite")
            << changed({{R"("progress":0.4)", R"("progress":1e400)"}}) << "decoding";
        QTest::newRow("number ending in a point")
            << changed({{R"("progress":0.4)", R"("progress":1.)"}}) << "decoding";
        QTest::newRow("fraction without a leading digit")
            << changed({{R"("progress":0.4)", R"("progress":.5)"}}) << "decoding";
        QTest::newRow("control character inside a string")
            << changed({{R"("Mara")", "\"Ma\x1fra\""}}) << "decoding";
        // The length 7 is given so the NUL byte and the rest of the string are kept; built from
        // the C string alone, the array would stop at the NUL.
        QTest::newRow("NUL inside a string")
            << changed({{R"("Mara")", QByteArray("\"Ma\0ra\"", 7)}}) << "decoding";
        QTest::newRow("unknown escape") << changed({{R"("Mara")", R"("Ma\qra")"}}) << "decoding";
        // The same job written twice, so both copies carry one id.
        QTest::newRow("two jobs with one id")
            << handWrittenFile(handWrittenJob() + ',' + handWrittenJob()) << "decoding";
        QTest::newRow("two files of one job with one id")
            << handWrittenFile(handWrittenJob(handWrittenQueuedFile + ',' + handWrittenQueuedFile))
            << "decoding";
    }

    // First proves that the unaltered fixture loads, with uploadedBytes read as 40. Only then does
    // it write the altered document, so every refusal comes from the change and not from the
    // fixture.
    void refusedStateFilesStayUntouched()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, refusal);
        SharedStore store(m_container);
        // The fixture itself is a state the store reads and would write back unchanged.
        writeFile(statePath(), handWrittenFile());
        QCOMPARE(store.loadState().jobs.first().files.first().preparedUpload->uploadedBytes, 40);
        writeFile(statePath(), document);

        bool closureRan = false;
        const auto change = [&](CompanionState &) {
            closureRan = true;
        };
        if (refusal == u"version") {
            QCOMPARE(messageOf<VelbrookError>([&] { store.loadState(); }), otherVersionMessage);
            QCOMPARE(messageOf<VelbrookError>([&] { store.mutate(change); }), otherVersionMessage);
        } else {
            QVERIFY_THROWS_EXCEPTION(JSONDecodingError, store.loadState());
            QVERIFY_THROWS_EXCEPTION(JSONDecodingError, store.mutate(change));
        }
        // Neither refusal may reach the closure, and the file must still hold exactly the refused
        // bytes, since writing the state back would drop what it could not read.
        QVERIFY(!closureRan);
        QCOMPARE(contents(statePath()), document);
    }

    // The store steps over the records it wrote itself only in its own last write, byte
    // for byte: another writer's file of the very same size is read as any other.
    void anotherWritersFileOfTheSameSizeReadsAsWritten_data()
    {
        // Each row gives a span of the store's own file and a replacement of equal length, so the
        // changed file keeps the exact size of the store's last write.
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        const QList<UploadJob> jobs = jobsOfOneShape();
        const QByteArray first = textOf(jobs[0]);
        const QByteArray second = textOf(jobs[1]);
        // The job stands where the store wrote it, changed.
        QTest::newRow("a name changed, as long as before")
            << second << QByteArray(second).replace(R"("Mara")", R"("Nora")");
        // Both joins hold the same two texts, so the swap keeps the length. With jobsOfOneShape,
        // the first job's end lands exactly where the file the store wrote ended.
        QTest::newRow("the jobs in another order") << first + ',' + second << second + ',' + first;
    }

    void anotherWritersFileOfTheSameSizeReadsAsWritten()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        // The test only means something when the file keeps its size, so a row that breaks this
        // fails here.
        QCOMPARE(to.size(), from.size());
        SharedStore store(m_container);
        store.mutate([](CompanionState &state) { state.jobs = jobsOfOneShape(); });
        // Unchanged, the jobs are written from memory, and the store notes where they stand.
        store.mutate([](CompanionState &) {});
        QByteArray other = contents(statePath());
        // The span is replaced where it stands, so everything around it keeps its position.
        const qsizetype at = other.indexOf(from);
        QVERIFY(at >= 0);
        other.replace(at, from.size(), to);
        writeFile(statePath(), other);
        // Read by Qt's parser, which leaves this thread's memo of records as it was.
        const CompanionState expected = CompanionState::fromJson(parseJSONObject(other));

        // Refused, it fails here with the refusal's message instead of ending the program.
        CompanionState loaded;
        // Any refusal shows up as its message here instead of a thrown error, and the loaded state
        // must equal the fresh decoding.
        QCOMPARE(messageOf<JSONDecodingError>([&] { loaded = store.loadState(); }), QStringLiteral("<no error>"));
        QVERIFY(loaded == expected);
        std::optional<CompanionState> changing;
        // mutate must hand its closure the same state that load read, so a later write cannot
        // bring back the old jobs.
        store.mutate([&](CompanionState &state) { changing = state; });
        QVERIFY(changing == expected);
    }

    void writerRemovesLeftoversOfKilledWriters()
    {
        SharedStore store(m_container);
        store.mutate([](CompanionState &) {});
        const QByteArray copy = contents(statePath());
        // A leftover temporary: the state file's name with a leading dot and a six-character
        // suffix of letters and digits.
        const QString leftover = path(QStringLiteral(".companion-state.json.aZ09xQ"));
        writeFile(leftover, copy);
        const QString outside = m_dir.filePath(QStringLiteral("outside-target"));
        writeFile(outside, "keep");
        // Names that each break one part of that pattern and must survive: a seven- or
        // five-character suffix, a hyphen in it, "bak", no leading dot, or another base name.
        const QStringList kept{
            QStringLiteral(".companion-state.json.aZ09xQ7"), QStringLiteral(".companion-state.json.aZ09x"),
            QStringLiteral(".companion-state.json.aZ0-xQ"),  QStringLiteral(".companion-state.json.bak"),
            QStringLiteral("companion-state.json.aZ09xQ"),   QStringLiteral(".other-state.json.aZ09xQ")};
        for (const QString &name : kept) {
            writeFile(path(name), "keep");
        }
        // A folder and a link whose names fit the pattern; only regular files are removed, and the
        // link's target outside the container must stay as it is.
        const QString folder = path(QStringLiteral(".companion-state.json.Folder"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/inside")));
        const QString link = path(QStringLiteral(".companion-state.json.Link01"));
        QVERIFY(QFile::link(outside, link));

        // A reader may run beside a live writer, whose temporary file this could be.
        store.loadState();
        QVERIFY(QFile::exists(leftover));

        // Writing removes only the regular file that fits the pattern; the checks after it show
        // that every other entry is untouched.
        store.mutate([](CompanionState &) {});
        QVERIFY(!QFile::exists(leftover));
        for (const QString &name : kept) {
            QCOMPARE(contents(path(name)), QByteArray("keep"));
        }
        QVERIFY(QFileInfo(folder + QStringLiteral("/inside")).isDir());
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(contents(outside), QByteArray("keep"));
    }

    void failedWriteKeepsTheOldStateWhole()
    {
        SharedStore store(m_container);
        store.mutate([](CompanionState &state) { state.accounts.append(account(QStringLiteral("user-1"))); });
        const QByteArray before = contents(statePath());

        // The file-size limit makes the write fail part-way, as a full disk would (root ignores modes).
        struct rlimit previous {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &previous) == 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = previous;
        small.rlim_cur = rlim_t(before.size() + 64);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        // Twenty more accounts grow the file far beyond the 64 spare bytes.
        const auto grow = [](CompanionState &state) {
            for (int i = 0; i < 20; ++i) {
                state.accounts.append(account(QStringLiteral("user-x%1").arg(i)));
            }
        };
        bool threw = false;
        try {
            store.mutate(grow);
        } catch (const std::system_error &) {
            threw = true;
        }
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(threw);
        // The old file keeps its bytes and its 0600 mode, and the part-written temporary is gone.
        QCOMPARE(contents(statePath()), before);
        QCOMPARE(modeOf(statePath()), 0600);
        QCOMPARE(QDir(m_container)
                     .entryList({QStringLiteral(".companion-state.json.*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    void stagedPaths_data()
    {
        // The job part must be a hyphenated UUID in either case and maps to the upper-case folder.
        // Empty, doubled and trailing slashes are dropped; there must be exactly a job and a name,
        // and the name may not start with a dot or hold "..".
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("expected"); // below the queue root; empty: refused
        const QString lower = jobText.toLower();
        const QString file = jobText + QStringLiteral("/0A1B-take_1.wav");
        QTest::newRow("plain") << jobText + QStringLiteral("/0A1B-take_1.wav") << file;
        QTest::newRow("lower-case job names the upper-case folder")
            << lower + QStringLiteral("/0A1B-take_1.wav") << file;
        QTest::newRow("leading slash")
            << QStringLiteral("/") + jobText + QStringLiteral("/0A1B-take_1.wav") << file;
        QTest::newRow("doubled and trailing slashes")
            << jobText + QStringLiteral("//0A1B-take_1.wav/") << file;
        QTest::newRow("single dot inside the name")
            << jobText + QStringLiteral("/a.b.wav") << jobText + QStringLiteral("/a.b.wav");
        QTest::newRow("three pieces") << jobText + QStringLiteral("/sub/a.wav") << QString();
        QTest::newRow("one piece") << jobText << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("not a UUID") << QStringLiteral("job-1/a.wav") << QString();
        QTest::newRow("braced UUID") << QStringLiteral("{") + jobText + QStringLiteral("}/a.wav")
                                     << QString();
        QTest::newRow("UUID without hyphens")
            << QString(jobText).remove(u'-') + QStringLiteral("/a.wav") << QString();
        QTest::newRow("two dots inside the name") << jobText + QStringLiteral("/a..wav") << QString();
        QTest::newRow("parent folder") << jobText + QStringLiteral("/..") << QString();
        QTest::newRow("the folder itself") << jobText + QStringLiteral("/.") << QString();
        QTest::newRow("hidden name") << jobText + QStringLiteral("/.companion-state.json") << QString();
    }

    void stagedPaths()
    {
        QFETCH(QString, relative);
        QFETCH(QString, expected);
        SharedStore store(m_container);
        // A refused path must be refused the same way by both resolving and removing it.
        if (expected.isEmpty()) {
            QCOMPARE(messageOf<VelbrookError>([&] { store.resolveStagedFileURL(relative); }),
                     invalidPathMessage);
            QCOMPARE(messageOf<VelbrookError>([&] { store.removeStagedFile(relative); }), invalidPathMessage);
        } else {
            QCOMPARE(store.resolveStagedFileURL(relative),
                     QUrl::fromLocalFile(path(QStringLiteral("UploadQueue/") + expected)));
        }
    }

    void removingStagedFilesEmptiesTheJobFolder()
    {
        SharedStore store(m_container);
        writeFile(jobFolder() + QStringLiteral("/A-one.wav"), "1");
        writeFile(jobFolder() + QStringLiteral("/B-two.wav"), "2");

        store.removeStagedFile(jobText + QStringLiteral("/A-one.wav"));
        QVERIFY(!QFile::exists(jobFolder() + QStringLiteral("/A-one.wav")));
        QVERIFY(QFile::exists(jobFolder() + QStringLiteral("/B-two.wav")));

        // Already gone, named in lower case: still succeeds, and the now empty folder goes.
        QFile::remove(jobFolder() + QStringLiteral("/B-two.wav"));
        store.removeStagedFile(jobText.toLower() + QStringLiteral("/B-two.wav"));
        QVERIFY(!QFileInfo::exists(jobFolder()));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("UploadQueue"))));
    }

    void removingAStagedPathNeverDeletesAFolderOrALinkTarget()
    {
        SharedStore store(m_container);
        writeFile(jobFolder() + QStringLiteral("/A-folder/inside.wav"), "keep");
        const QString outside = m_dir.filePath(QStringLiteral("outside.wav"));
        writeFile(outside, "keep");
        QVERIFY(QFile::link(outside, jobFolder() + QStringLiteral("/B-link.wav")));

        // A folder and a link in a job folder are both refused as invalid staged paths. removeJob
        // then deletes neither the folder's contents nor the file the link points to.
        QCOMPARE(
            messageOf<VelbrookError>([&] { store.removeStagedFile(jobText + QStringLiteral("/A-folder")); }),
            invalidPathMessage);
        QCOMPARE(messageOf<VelbrookError>(
                     [&] { store.removeStagedFile(jobText + QStringLiteral("/B-link.wav")); }),
                 invalidPathMessage);
        store.removeJob(jobID);

        QCOMPARE(contents(jobFolder() + QStringLiteral("/A-folder/inside.wav")), QByteArray("keep"));
        QCOMPARE(contents(outside), QByteArray("keep"));
    }

    // What sits where a share's lock file belongs and is no file: no share tool can hold
    // it, so the share is abandoned. Nothing a link points at is touched.
    void sweepRemovesSharesWhoseLockEntryIsNoFile_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("folder") << "folder";
        QTest::newRow("link to a file outside") << "file link";
        QTest::newRow("link to a folder outside") << "folder link";
        QTest::newRow("dangling link") << "dangling link";
    }

    void sweepRemovesSharesWhoseLockEntryIsNoFile()
    {
        QFETCH(QString, entry);
        SharedStore store(m_container);
        // Share folders are named by the UUID text, and each has a lock entry named "." + id +
        // ".lock" beside it in IncomingShares.
        const QString share = JSONValue::uuidText(QUuid::createUuid());
        const QString folder = path(QStringLiteral("IncomingShares/") + share);
        const QString lockEntry = path(QStringLiteral("IncomingShares/.") + share + QStringLiteral(".lock"));
        writeFile(folder + QStringLiteral("/copy.wav"), "copy");
        const QString outside = m_dir.filePath(QStringLiteral("outside-") + share);
        writeFile(outside + QStringLiteral("/keep.wav"), "keep");
        if (entry == u"folder") {
            writeFile(lockEntry + QStringLiteral("/inside"), "x");
        } else {
            // The link points at a file outside, a folder outside, or a path that does not exist.
            const QString target = entry == u"file link"     ? outside + QStringLiteral("/keep.wav")
                                   : entry == u"folder link" ? outside
                                                             : outside + QStringLiteral("/gone");
            QVERIFY(QFile::link(target, lockEntry));
        }
        // The share folder itself a link to the outside folder: gone too, what it points at kept.
        const QString linkedShare = JSONValue::uuidText(QUuid::createUuid());
        const QString linkedFolder = path(QStringLiteral("IncomingShares/") + linkedShare);
        QVERIFY(QFile::link(outside, linkedFolder));
        // The second share is itself a link to the outside folder, with a folder as its lock
        // entry, so both of its entries must go while the target survives.
        QVERIFY(::mkdir(QFile::encodeName(
                            path(QStringLiteral("IncomingShares/.") + linkedShare + QStringLiteral(".lock")))
                            .constData(),
                        0700) == 0);

        store.removeAbandonedShares();

        // QDir::System is included because Qt lists broken symbolic links only with that filter,
        // so a leftover dangling link would still fail the check.
        QCOMPARE(QDir(path(QStringLiteral("IncomingShares")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(contents(outside + QStringLiteral("/keep.wav")), QByteArray("keep"));
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("keep.wav")});
    }

    void removeJobDeletesItsFilesAndKeepsTheOthers()
    {
        SharedStore store(m_container);
        const QUuid otherID = QUuid::createUuid();
        const QString otherFolder = path(QStringLiteral("UploadQueue/") + JSONValue::uuidText(otherID));
        writeFile(jobFolder() + QStringLiteral("/A-one.wav"), "1");
        writeFile(otherFolder + QStringLiteral("/C-other.wav"), "3");
        // One file is staged, one was never staged, and one has a path that resolving would
        // refuse; removeJob must still finish and take the job out.
        const QList<QueuedFile> files{queuedFile(jobText + QStringLiteral("/A-one.wav")),
                                      queuedFile(jobText + QStringLiteral("/B-never-staged.wav")),
                                      queuedFile(QStringLiteral("not/a/valid/path"))};
        store.mutate([&](CompanionState &state) {
            // The removed job sits between two others; the check below shows the rest keep their
            // order.
            state.jobs = {job(otherID), job(jobID, files), job(QUuid::createUuid())};
        });

        store.removeJob(jobID);

        const CompanionState after = store.loadState();
        QCOMPARE(after.jobs.size(), 2);
        QCOMPARE(after.jobs[0].id, otherID);
        QVERIFY(!QFileInfo::exists(jobFolder()));
        QVERIFY(QFile::exists(otherFolder + QStringLiteral("/C-other.wav")));
    }

    void removingAnUnknownJobStillRewritesTheState()
    {
        SharedStore store(m_container);
        // The extra "dropped" key vanishes, which shows removeJob rewrote the file from the
        // decoded state even though no job matched.
        writeFile(statePath(), R"({"accounts":[],"jobs":[],"version":1,"dropped":true})");
        store.removeJob(jobID);
        QCOMPARE(contents(statePath()), QByteArray(R"({"accounts":[],"jobs":[],"version":1})"));
    }

    void protectFileRestrictsAFileButNotALinkTarget()
    {
        const QString file = m_dir.filePath(QStringLiteral("staged.wav"));
        writeFile(file, "x");
        // 0644 makes the narrowing to 0600 visible.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        SharedStore::protectFile(QUrl::fromLocalFile(file));
        QCOMPARE(modeOf(file), 0600);

        const QString target = m_dir.filePath(QStringLiteral("target.wav"));
        writeFile(target, "x");
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0644) == 0);
        const QString link = m_dir.filePath(QStringLiteral("link.wav"));
        QVERIFY(QFile::link(target, link));
        // A link is refused with std::system_error and its target keeps 0644; a path that does not
        // exist is refused the same way.
        QVERIFY_THROWS_EXCEPTION(std::system_error, SharedStore::protectFile(QUrl::fromLocalFile(link)));
        QCOMPARE(modeOf(target), 0644);
        QVERIFY_THROWS_EXCEPTION(std::system_error, SharedStore::protectFile(QUrl::fromLocalFile(
                                                        m_dir.filePath(QStringLiteral("none")))));
    }

    void unavailableContainerRefusesEveryOperation()
    {
        // A container below a regular file cannot be created, even by root.
        const QString blocker = m_dir.filePath(QStringLiteral("not-a-folder"));
        writeFile(blocker, "");
        SharedStore store(blocker + QStringLiteral("/group"));
        QVERIFY(!store.isContainerAvailable());
        QCOMPARE(store.stateURL().toLocalFile(), QStringLiteral("/dev/null"));

        bool closureRan = false;
        // Each operation is paired with its name, so a failure message says which one did not
        // refuse.
        const QList<std::pair<const char *, std::function<void()>>> operations{
            {"loadState",
             [&] {
                 store.loadState();
             }},
            {"mutate",
             [&] {
                 store.mutate([&](CompanionState &) { closureRan = true; });
             }},
            {"removeJob",
             [&] {
                 store.removeJob(jobID);
             }},
            {"resolveStagedFileURL",
             [&] {
                 store.resolveStagedFileURL(jobText + QStringLiteral("/a.wav"));
             }},
            {"removeStagedFile",
             [&] {
                 store.removeStagedFile(jobText + QStringLiteral("/a.wav"));
             }},
            {"upsertAccount",
             [&] {
                 store.upsertAccount(account(QStringLiteral("a")), true);
             }},
            {"removeAccount",
             [&] {
                 store.removeAccount(QStringLiteral("a"));
             }},
            {"setActiveAccount",
             [&] {
                 store.setActiveAccount(std::nullopt);
             }},
            {"enrollStudio",
             [&] {
                 store.enrollStudio({});
             }},
            {"removeStudioEnrollment",
             [&] {
                 store.removeStudioEnrollment(QStringLiteral("a"));
             }},
            {"markNeedsReauthentication",
             [&] {
                 store.markNeedsReauthentication(QStringLiteral("a"));
             }},
            {"lockProtectedAccounts",
             [&] {
                 store.lockProtectedAccounts();
             }},
            {"extendInteractiveUnlock",
             [&] {
                 store.extendInteractiveUnlock(QStringLiteral("a"));
             }},
            {"updateStudioRoster",
             [&] {
                 store.updateStudioRoster({});
             }},
            {"updateJob",
             [&] {
                 store.updateJob(job(jobID));
             }},
            {"retryJob",
             [&] {
                 store.retryJob(jobID);
             }},
        };
        for (const auto &[name, operation] : operations) {
            try {
                operation();
                // Reached only if the operation returned normally, which counts as a failure.
                QFAIL(name);
            } catch (const VelbrookError &error) {
                // Each refusal must be a configuration error carrying exactly the unavailable
                // message.
                QVERIFY2(error.errorCase() == VelbrookError::Case::configuration, name);
                QVERIFY2(error.message() == unavailableMessage, name);
            }
        }
        QVERIFY(!closureRan);
        // Called outside the loop and without a catch: unlike the operations above, it must return
        // without throwing on an unavailable container.
        store.removeJobFolderIfEmpty(jobID);
    }

    // Readers that held their shared lock while decoding kept a writer out for seconds:
    // flock grants a shared lock whenever another is held, so two readers in a loop
    // almost never left it free.
    void readersInALoopDoNotKeepAWriterOut()
    {
        SharedStore store(m_container);
        // 3000 jobs make every load decode for a noticeable time, so readers that held the lock
        // while decoding would keep the writer waiting.
        store.mutate([](CompanionState &state) {
            for (int i = 0; i < 3000; ++i) {
                state.jobs.append(job(QUuid::createUuid(), {queuedFile(jobText + QStringLiteral("/a.wav"))}));
            }
        });
        // Measured against the same changes alone, so a loaded machine slows both sides.
        const auto tenChanges = [&] {
            QElapsedTimer elapsed;
            elapsed.start();
            for (int i = 0; i < 10; ++i) {
                store.mutate([&](CompanionState &state) { state.activeAccountID = QString::number(i); });
            }
            return elapsed.elapsed();
        };
        const qint64 alone = tenChanges();

        const QString stopFile = m_dir.filePath(QStringLiteral("stop-looping-readers"));
        std::vector<std::unique_ptr<QProcess>> readers;
        // Two looping readers, each confirmed to be reading before the timed changes start.
        for (int r = 0; r < 2; ++r) {
            QVERIFY(startReader(*readers.emplace_back(std::make_unique<QProcess>()), stopFile));
        }
        const qint64 besideReaders = tenChanges();
        // Creating the stop file ends the readers' loops; each must then exit with status zero.
        writeFile(stopFile, "");
        qInfo("10 changes: %lld ms alone, %lld ms beside two looping readers", alone, besideReaders);
        // Held through the decoding, the readers made it about twenty times as long.
        QVERIFY(besideReaders < 5 * alone + 1000);
        for (auto &reader : readers) {
            QVERIFY2(test::endsWithZero(*reader), reader->readAllStandardError().constData());
        }
    }

    // The kernel keeps the lock for as long as its descriptor lives: a lock that closed it
    // at once would let a second app upload the same queue beside the first.
    void theQueueLockKeepsASecondProgramOutWhileItsHolderLives()
    {
        const SharedStore store(m_container);
        {
            // While this lock object lives, another program trying the lock finds it held
            // elsewhere; once the object is destroyed, the other program takes it.
            const QueueRunnerLock lock(m_container);
            QCOMPARE(lock.standing(), QueueRunnerLock::Standing::held);
            QCOMPARE(queueLockStandingElsewhere(), QByteArray("heldElsewhere"));
        }
        QCOMPARE(queueLockStandingElsewhere(), QByteArray("held"));

        // Held by another program, and let go when that one is killed.
        test::QueueLockHolder holder(m_container);
        QCOMPARE(holder.standing(), QByteArray("held"));
        // A lock held by a separate program blocks this process. After that program is killed, a
        // new try here gets the lock.
        QCOMPARE(QueueRunnerLock(m_container).standing(), QueueRunnerLock::Standing::heldElsewhere);
        QVERIFY(holder.kill());
        QCOMPARE(QueueRunnerLock(m_container).standing(), QueueRunnerLock::Standing::held);
    }

    // A process kept from the queue by another's lock says so once, however often it tries
    // again. A try that fails for a reason that may pass keeps it waiting, said once until
    // a try reaches the lock again; once the holder ends, it takes the lock.
    void aPassingRefusalKeepsTheQueueLockWaiting_data()
    {
        // When true, the open of the lock file fails; otherwise flock fails. The expected text
        // ends in the system's wording for the error number.
        QTest::addColumn<bool>("refusedOpen"); // else the lock call refuses
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("said");
        QTest::newRow("out of descriptors")
            << true << EMFILE << "the upload queue's lock cannot be opened: Too many open files";
        QTest::newRow("stale network file")
            << true << ESTALE << "the upload queue's lock cannot be opened: Stale file handle";
        // The lock answered "held elsewhere" a moment before, so this file system does lock.
        QTest::newRow("lock service away")
            << false << ENOLCK << "the upload queue's lock was refused: No locks available";
    }

    void aPassingRefusalKeepsTheQueueLockWaiting()
    {
        QFETCH(bool, refusedOpen);
        QFETCH(int, error);
        QFETCH(QString, said);
        const SharedStore store(m_container);
        int refusals = 0;
        // Starts from the real calls and wraps only one of them; the wrapper captures the real
        // call by value so it can pass through once the refusals run out.
        LockFileCalls calls = LockFileCalls::system();
        // Each use takes one refusal off the count, sets errno and returns -1, the way a failing
        // system call reports.
        const auto refuse = [&refusals, error] {
            --refusals;
            errno = error;
            return -1;
        };
        if (refusedOpen) {
            calls.open = [&, open = calls.open](const char *path, int flags, mode_t mode) {
                return refusals > 0 ? refuse() : open(path, flags, mode);
            };
        } else {
            calls.flock = [&, flock = calls.flock](int fd, int operation) {
                return refusals > 0 ? refuse() : flock(fd, operation);
            };
        }
        // Collects the lines logged under the "queue" category, so the test can count how often
        // each message was said.
        const test::LoggedLines log("queue");
        test::QueueLockHolder holder(m_container);
        QCOMPARE(holder.standing(), QByteArray("held"));
        using Standing = QueueRunnerLock::Standing;

        QueueRunnerLock waiting(m_container, calls);
        QCOMPARE(waiting.standing(), Standing::heldElsewhere);
        // Three more tries while the other program holds the lock still leave exactly one log
        // line.
        for (int poll = 0; poll < 3; ++poll) {
            QCOMPARE(waiting.tryAgain(), Standing::heldElsewhere);
        }
        const QString another = QStringLiteral(
            "another process runs the upload queue of this container: this one will not upload");
        QCOMPARE(log.lines(), QStringList{another});

        // Three refused tries, then a fourth that reaches the lock and finds it held: only one
        // refusal line is logged for all three.
        refusals = 3;
        for (int poll = 0; poll < 4; ++poll) {
            QCOMPARE(waiting.tryAgain(), Standing::heldElsewhere);
        }
        const QString refused =
            said + QStringLiteral(" - this process tries again while another one holds it");
        QCOMPARE(log.lines(), (QStringList{another, refused}));
        // The last try reached the lock: the same refusal later is news again.
        refusals = 1;
        QCOMPARE(waiting.tryAgain(), Standing::heldElsewhere);
        QCOMPARE(log.lines(), (QStringList{another, refused, refused}));

        // Once the holder lets go, the next try takes the lock and logs it, and another program
        // now finds the lock held elsewhere.
        QVERIFY(holder.letGo());
        QCOMPARE(waiting.tryAgain(), Standing::held);
        QCOMPARE(log.lines().constLast(),
                 QStringLiteral("the other process let go of the upload queue: this one uploads now"));
        QCOMPARE(queueLockStandingElsewhere(), QByteArray("heldElsewhere"));
    }

    // What the user must remove ends the waiting for good: a folder put in the lock file's
    // place while another held it is never tried again, also once it has gone.
    void aFolderInTheQueueLocksPlaceEndsTheWaiting()
    {
        const SharedStore store(m_container);
        const QString lockPath = QueueRunnerLock::path(m_container);
        test::QueueLockHolder holder(m_container);
        QCOMPARE(holder.standing(), QByteArray("held"));
        QueueRunnerLock waiting(m_container);
        QCOMPARE(waiting.standing(), QueueRunnerLock::Standing::heldElsewhere);

        // The lock file is replaced by a folder while the other program still holds its lock.
        QVERIFY(QFile::remove(lockPath));
        QVERIFY(QDir().mkdir(lockPath));
        QCOMPARE(waiting.tryAgain(), QueueRunnerLock::Standing::folderInTheWay);
        // Even with the folder gone and the holder ended, the waiting lock keeps answering
        // folderInTheWay and does not create the lock file again.
        QVERIFY(QDir().rmdir(lockPath));
        QVERIFY(holder.letGo());
        QCOMPARE(waiting.tryAgain(), QueueRunnerLock::Standing::folderInTheWay);
        QVERIFY(!QFileInfo::exists(lockPath));
    }

    // Where the file system locks nothing, no lock of the container lets its holder on:
    // the state is never changed, no share is set aside and no upload pass runs, as none
    // of them could keep another program from doing the same at once. Reading goes on.
    void withoutLocksNothingChangesAndReadingGoesOn_data()
    {
        QTest::addColumn<int>("error");
        QTest::newRow("ENOLCK") << ENOLCK;
        QTest::newRow("EOPNOTSUPP") << EOPNOTSUPP;
    }

    void withoutLocksNothingChangesAndReadingGoesOn()
    {
        QFETCH(int, error);
        // The state is written with a normal store first, so the test store below has something to
        // read.
        SharedStore(m_container).mutate([](CompanionState &state) {
            state.accounts = {account(QStringLiteral("a"))};
        });
        const QByteArray before = contents(statePath());
        // LockFileCalls whose locking fails with the row's error number, used by the store and the
        // locks below.
        const LockFileCalls calls = test::noLocks(error);
        SharedStore store(m_container, Clock::system(), calls);

        QCOMPARE(store.loadState().accounts.size(), 1);
        // The person reads what to do; the log keeps the system's reason.
        QTest::ignoreMessage(
            QtWarningMsg,
            (QByteArray("the state lock file cannot be locked: ") + std::strerror(error)).constData());
        bool changed = false;
        // The change is refused before the closure runs, and the file keeps its bytes.
        QCOMPARE(messageOf<VelbrookError>([&] { store.mutate([&](CompanionState &) { changed = true; }); }),
                 LockFileCalls::noLocksMessage());
        QVERIFY(!changed);
        QCOMPARE(contents(statePath()), before);
        const QString shareLock =
            path(QStringLiteral("IncomingShares/.") + jobText + QStringLiteral(".lock"));
        // Holding a share lease fails the same way, so no share can be set aside.
        QCOMPARE(messageOf<VelbrookError>([&] { ShareLease::hold(shareLock, calls); }),
                 LockFileCalls::noLocksMessage());
        const QueueRunnerLock queueLock(m_container, calls);
        QCOMPARE(queueLock.standing(), QueueRunnerLock::Standing::noLocks);
        // The queue lock reports noLocks, and runsPasses says no upload pass may run in that
        // state.
        QVERIFY(!QueueRunnerLock::runsPasses(queueLock.standing()));
    }

    void twoProgramsChangeTheStateAtOnce()
    {
        // Eight writer processes with 50 changes each, with a reader looping beside them the whole
        // time.
        constexpr int writers = 8;
        constexpr int changesEach = 50;
        SharedStore store(m_container);
        const QString stopFile = m_dir.filePath(QStringLiteral("stop-reading"));

        QProcess reader;
        QVERIFY(startReader(reader, stopFile));
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int w = 0; w < writers; ++w) {
            auto &process = processes.emplace_back(std::make_unique<QProcess>());
            // Each writer gets its own number and change count.
            process->start(QStringLiteral(STORE_WORKER), {QStringLiteral("write"), m_container,
                                                          QString::number(w), QString::number(changesEach)});
            QVERIFY(process->waitForStarted());
        }
        for (auto &process : processes) {
            // Up to 90 seconds per writer, since they wait on one another's locks.
            QVERIFY2(test::endsWithZero(*process, 90000), process->readAllStandardError().constData());
        }
        writeFile(stopFile, "");
        QVERIFY2(test::endsWithZero(reader), reader.readAllStandardError().constData());
        // The reader reports how many loads it finished, which must be above zero.
        QVERIFY(reader.readAllStandardOutput().trimmed().toInt() > 0);

        QSet<QString> markers;
        for (const StoredAccount &marker : store.loadState().accounts) {
            markers.insert(marker.id);
        }
        // One account per change, 400 in all. A change lost to a racing write would leave fewer,
        // and the first and last of each writer are checked by name.
        QCOMPARE(markers.size(), writers * changesEach);
        for (int w = 0; w < writers; ++w) {
            QVERIFY(markers.contains(QStringLiteral("w%1-0").arg(w)));
            QVERIFY(markers.contains(QStringLiteral("w%1-%2").arg(w).arg(changesEach - 1)));
        }
        QCOMPARE(modeOf(statePath()), 0600);
        QCOMPARE(modeOf(m_container), 0700);
    }
};

// Runs the tests without a GUI application object; the moc include supplies the Q_OBJECT code for
// a class declared in this source file.
QTEST_GUILESS_MAIN(TestSharedStore)
#include "TestSharedStore.moc"

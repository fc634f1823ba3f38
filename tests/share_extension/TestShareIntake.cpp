/*
 * Tests how ShareIntake takes shared items in, for both LocalIntakeSource arguments and
 * test::FakeIntakeSource items. init runs before each test and gives it its own SharedStore and
 * files folder inside one QTemporaryDir. Each test writes files with raw POSIX calls, runs
 * loadFiles to completion through test::runSync, and then checks one of two outcomes. Either the
 * returned ValidatedFile list describes private copies in the share folder, or failureOf captured
 * the refusal text and the incoming root is left empty. The fakes count their loads and expose
 * onLoad and onCopying hooks, which the tests use to cancel, or to change the file, part way
 * through an intake.
 */
#include "FakeIntakeSource.h"

#include "foundation/base/JSONCoding.h"
#include "foundation/base/VelbrookError.h"
#include "foundation/store/SharedStore.h"
#include "share_extension/LocalIntakeSource.h"
#include "share_extension/ShareIntake.h"
#include "support/RunSync.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace velbrook;

namespace {

using Items = QList<std::shared_ptr<IntakeSource>>;

// What an operation threw: a VelbrookError's message, or the kind of any other failure.
template <typename Operation> QString failureOf(Operation operation)
{
    try {
        operation();
    } catch (const VelbrookError &error) {
        return error.message();
    } catch (const CancellationError &) {
        return QStringLiteral("<cancelled>");
    } catch (const std::system_error &) {
        return QStringLiteral("<file system>");
    }
    // An empty result means the operation returned normally. Exception types not caught above
    // propagate to the test as an unexpected failure.
    return QString();
}

int modeOf(const QString &path)
{
    struct stat info {};
    // lstat does not follow links, so this reads the mode of a link itself. The 07777 mask keeps
    // the permission bits and drops the file type, and a missing path gives -1.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

bool isRegularFile(const QString &path)
{
    struct stat info {};
    // lstat makes a symbolic link count as not regular, even when it leads to a regular file, so a
    // copy made as a link fails this check.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, so comparing it with expected non-empty
    // bytes fails.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Raw bytes: the name need not be UTF-8.
void writeFile(const QByteArray &path, const QByteArray &bytes)
{
    // O_TRUNC lets a test overwrite an existing file. The 0644 mode is still reduced by the
    // process umask in effect at the time of the call.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed check here returns from this helper only: the test is marked failed, but the caller
    // goes on running.
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

// A file of `size` bytes that takes no space: the limits are tested at their real sizes.
void writeSparseFile(const QString &path, qint64 size)
{
    writeFile(QFile::encodeName(path), {});
    // Extending an empty file with truncate leaves a hole, so even the 10'000'000'000-byte case
    // costs no disk blocks.
    QCOMPARE(::truncate(QFile::encodeName(path).constData(), off_t(size)), 0);
}

// As a file saved a while ago: a change during the copy then moves its modification
// time even on a file system with coarse timestamps.
void backdate(const QString &path)
{
    // Index 0 is the access time and index 1 the modification time. Flag 0 follows a symbolic link
    // to its target.
    const struct timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), hourAgo, 0), 0);
}

// Bytes that are not zeros, so the copy writes them rather than leaving holes.
QByteArray pattern(qint64 size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        // Seeds 'a', 'b' and 'z' differ by 1 or 25, so any two of them give different bytes at
        // every offset. A rewrite with another seed therefore changes the content wherever it
        // lands.
        bytes[i] = char(seed + i % 251);
    }
    return bytes;
}

std::shared_ptr<IntakeSource> argument(const QString &path)
{
    // The encoded bytes reach the source as a command-line argument would, not as a URL.
    return std::make_shared<LocalIntakeSource>(QFile::encodeName(path));
}

std::shared_ptr<test::FakeIntakeSource> fake(const QString &name, const QString &path,
                                             QStringList types = {QStringLiteral("audio/x-wav")})
{
    // By default the fake reports only the WAV type; tests pass other lists to reach the type
    // checks.
    return std::make_shared<test::FakeIntakeSource>(name, QFile::encodeName(path), std::move(types));
}

} // namespace

class TestShareIntake : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Recreated in init for every test, each time under a new "group-<run>" folder, so no test
    // sees another's incoming files.
    std::unique_ptr<SharedStore> m_store;
    QString m_files; // where the person keeps the files they share
    // One share ID serves every test in the run; the separate stores keep their share folders
    // apart.
    const QUuid m_shareID = QUuid::createUuid();

    QString file(const QString &name) const { return m_files + u'/' + name; }
    QString incomingRoot() const { return m_store->incomingRootURL().toLocalFile(); }
    // Accepted copies land in this folder: the incoming root followed by the share ID's text.
    QString shareFolder() const { return incomingRoot() + u'/' + JSONValue::uuidText(m_shareID); }
    QStringList leftovers() const
    {
        // Hidden and system entries are listed as well, so a leftover dot-named partial file or an
        // emptied share folder still shows up. A root that does not exist gives an empty list too.
        return QDir(incomingRoot())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QList<ValidatedFile> load(const Items &items, std::shared_ptr<CancellationToken> cancellation = nullptr)
    {
        // loadFailure depends on a refusal surfacing as an exception from this call.
        return test::runSync(ShareIntake::loadFiles(items, m_shareID, *m_store, std::move(cancellation)));
    }

    QString loadFailure(const Items &items, std::shared_ptr<CancellationToken> cancellation = nullptr)
    {
        return failureOf([&] { load(items, std::move(cancellation)); });
    }

    // The copy's name: a fresh UUID, "-" and the storage name of the display name.
    void verifyPrivateCopy(const ValidatedFile &copy, const QString &storageName)
    {
        const QString path = copy.url.toLocalFile();
        const QString name = QFileInfo(path).fileName();
        QCOMPARE(QFileInfo(path).absolutePath(), shareFolder());
        // The first 36 characters must parse as a UUID.
        QVERIFY(JSONValue::parseUuid(name.left(36)));
        // They must also match uuidText's own spelling of that UUID, so any other spelling of the
        // same value fails.
        QCOMPARE(name.left(36), JSONValue::uuidText(*JSONValue::parseUuid(name.left(36))));
        // For example, a display name of "Take 1.WAV" with storage name "Take_1.WAV" gives
        // "<uuid>-Take_1.WAV".
        QCOMPARE(name.mid(36), u'-' + storageName);
        QVERIFY(isRegularFile(path));
        // The mode is checked as exactly 0600 even though a caller may have set the umask to 0, so
        // the intake has to set these bits itself.
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(shareFolder()), 0700);
        // The size recorded in the ValidatedFile must match the file on disk.
        QCOMPARE(QFileInfo(path).size(), copy.size);
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Id128 gives 32 hex digits with no braces or dashes. Every test shares m_dir, so this
        // keeps per-test folders apart.
        const QString run = QUuid::createUuid().toString(QUuid::Id128);
        m_store = std::make_unique<SharedStore>(m_dir.filePath(QStringLiteral("group-") + run));
        m_files = m_dir.filePath(QStringLiteral("files-") + run);
        QVERIFY(QDir().mkpath(m_files));
    }

    void acceptedFileIsAPrivateCopy_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("the file itself") << false;
        QTest::newRow("a link to it, copied as a file") << true;
    }

    void acceptedFileIsAPrivateCopy()
    {
        QFETCH(bool, throughLink);
        const QByteArray bytes = "RIFF\x24\0\0\0WAVEfmt take one";
        writeFile(QFile::encodeName(file(QStringLiteral("Take 1.WAV"))), bytes);
        QString shared = file(QStringLiteral("Take 1.WAV"));
        if (throughLink) {
            shared = file(QStringLiteral("Link 1.WAV"));
            QVERIFY(QFile::link(file(QStringLiteral("Take 1.WAV")), shared));
        }
        // A wide-open umask must not widen the copy or its folder.
        const mode_t previousMask = ::umask(0);
        // The guard restores the mask even when a failed QCOMPARE returns early, so later tests
        // never run with umask 0.
        const auto restoreMask = qScopeGuard([&] { ::umask(previousMask); });

        const QList<ValidatedFile> files = load({argument(shared)});

        QCOMPARE(files.size(), 1);
        // With a link, the display name is the link's own name, not its target's.
        const QString name = QFileInfo(shared).fileName();
        QCOMPARE(files[0].displayName, name);
        QCOMPARE(files[0].size, qint64(bytes.size()));
        QCOMPARE(files[0].contentType.name(), QStringLiteral("audio/x-wav"));
        verifyPrivateCopy(files[0],
                          throughLink ? QStringLiteral("Link_1.WAV") : QStringLiteral("Take_1.WAV"));
        QCOMPARE(contents(files[0].url.toLocalFile()), bytes);
        // Copying must leave the original file untouched.
        QCOMPARE(contents(file(QStringLiteral("Take 1.WAV"))), bytes);
    }

    void sizeLimits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("failure"); // empty: accepted
        // 262'144'000 is 250 × 1'048'576; a file of exactly that size is accepted, so the limit is
        // inclusive.
        QTest::newRow("wav at its limit") << "limit.wav" << qint64(262'144'000) << QString();
        QTest::newRow("wav one byte over")
            << "over.wav" << qint64(262'144'001) << "over.wav is larger than the 250 MB limit.";
        // The ".WAVE" extension in capitals still gets the WAV limit.
        QTest::newRow("wave one byte over, any case")
            << "over.WAVE" << qint64(262'144'001) << "over.WAVE is larger than the 250 MB limit.";
        // 52'428'800 is 50 × 1'048'576.
        QTest::newRow("mp3 at its limit") << "limit.mp3" << qint64(52'428'800) << QString();
        QTest::newRow("mp3 one byte over")
            << "over.mp3" << qint64(52'428'801) << "over.mp3 is larger than the 50 MB limit.";
        // AIFF gets the 50 MB limit. At 60'000'000 bytes it would pass the WAV limit but fails its
        // own.
        QTest::newRow("aiff is not a wav")
            << "take.aiff" << qint64(60'000'000) << "take.aiff is larger than the 50 MB limit.";
        QTest::newRow("empty") << "Empty.wav" << qint64(0) << "Empty.wav is empty.";
        // A name without an extension is refused by name alone, whatever its size or bytes.
        QTest::newRow("no extension, whatever the content")
            << "bounce" << qint64(1000) << "bounce is not a supported session file.";
        // 226 + 4 = 230 characters. The display name keeps the first 220, all "x", so ".wav" is
        // lost and the file is refused as unsupported.
        const QString longName = QStringLiteral("x").repeated(226) + QStringLiteral(".wav");
        QTest::newRow("230 characters lose the extension in the 220 kept")
            << longName << qint64(1000)
            << QStringLiteral("x").repeated(220) + QStringLiteral(" is not a supported session file.");
    }

    // Through the intake and through the check of a copy alike.
    void sizeLimits()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, failure);
        // A sparse file lets the 250 MB case run without writing 250 MB.
        writeSparseFile(file(name), size);

        // validate on the original file must give the same text as the intake, and an empty string
        // for a file it accepts.
        QCOMPARE(failureOf([&] { ShareIntake::validate(QUrl::fromLocalFile(file(name))); }), failure);
        if (!failure.isEmpty()) {
            QCOMPARE(loadFailure({argument(file(name))}), failure);
            // A refused item must leave nothing in the incoming root, not even an empty share
            // folder.
            QCOMPARE(leftovers(), QStringList());
            return;
        }
        const QList<ValidatedFile> files = load({argument(file(name))});
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].size, size);
        // The expected suffix comes from storageFileName itself, so this checks that the copy uses
        // that naming.
        verifyPrivateCopy(files[0], ShareIntake::storageFileName(name));
    }

    void itemsThatAreNoFileAreRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("failure");
        // Opening a FIFO with no writer for reading would block. The two-second bound below
        // catches an intake that opens before checking the type.
        QTest::newRow("a pipe with no writer") << "fifo"
                                               << "pipe.wav is not a regular file.";
        // The ".wav" name passes the name check, and following the link reaches a character device
        // that is refused as not regular.
        QTest::newRow("an endless device behind a link") << "device link"
                                                         << "zero.wav is not a regular file.";
        // Here the name "zero" has no extension, so the name check refuses it first and gives a
        // different message from the link case.
        QTest::newRow("an endless device") << "device"
                                           << "zero is not a supported session file.";
        QTest::newRow("a folder") << "folder"
                                  << "folder.wav is not a regular file.";
        // 10'000'000'000 bytes must be refused by its reported size, not by reading it through.
        QTest::newRow("10 GB") << "huge"
                               << "huge.wav is larger than the 250 MB limit.";
    }

    void itemsThatAreNoFileAreRefusedAtOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, failure);
        QString shared;
        if (kind == u"fifo") {
            shared = file(QStringLiteral("pipe.wav"));
            QCOMPARE(::mkfifo(QFile::encodeName(shared).constData(), 0600), 0);
        } else if (kind == u"device link") {
            shared = file(QStringLiteral("zero.wav"));
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), shared));
        } else if (kind == u"device") {
            shared = QStringLiteral("/dev/zero");
        } else if (kind == u"folder") {
            shared = file(QStringLiteral("folder.wav"));
            QVERIFY(QDir().mkpath(shared + QStringLiteral("/inside")));
        } else {
            shared = file(QStringLiteral("huge.wav"));
            writeSparseFile(shared, 10'000'000'000LL);
        }

        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(loadFailure({argument(shared)}), failure);
        // Every case must be refused in under 2000 ms, which rules out reading the device or
        // waiting on the pipe. On failure, the message shows the elapsed milliseconds.
        QVERIFY2(elapsed.elapsed() < 2000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(leftovers(), QStringList());
    }

    void itemsKeepTheirOrder()
    {
        writeFile(QFile::encodeName(file(QStringLiteral("a.wav"))), "first");
        writeFile(QFile::encodeName(file(QStringLiteral("b.wave"))), "second");
        // A PNG is also an accepted item; only its type differs.
        writeFile(QFile::encodeName(file(QStringLiteral("c.png"))), "third");

        const QList<ValidatedFile> files =
            load({argument(file(QStringLiteral("a.wav"))), argument(file(QStringLiteral("b.wave"))),
                  argument(file(QStringLiteral("c.png")))});

        QCOMPARE(files.size(), 3);
        const QStringList names{QStringLiteral("a.wav"), QStringLiteral("b.wave"), QStringLiteral("c.png")};
        const QList<QByteArray> bytes{"first", "second", "third"};
        // The table's type stands in where the type database knows none (.wave).
        const QStringList types{QStringLiteral("audio/x-wav"), QStringLiteral("audio/x-wav"),
                                QStringLiteral("image/png")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(files[i].displayName, names[i]);
            QCOMPARE(contents(files[i].url.toLocalFile()), bytes[i]);
            QCOMPARE(files[i].contentType.name(), types[i]);
        }
        // Each item gets its own ID, checked across all three pairs.
        QVERIFY(files[0].id != files[1].id && files[1].id != files[2].id && files[0].id != files[2].id);
        // All three copies share one folder for the share ID.
        QCOMPARE(QDir(shareFolder()).entryList(QDir::Files).size(), 3);
    }

    void nothingToSendCreatesNothing()
    {
        // An empty item list is refused before any folder is created.
        QCOMPARE(loadFailure({}), QStringLiteral("Choose at least one file to send."));
        QCOMPARE(leftovers(), QStringList());
    }

    void firstFailureEndsTheIntake_data()
    {
        QTest::addColumn<QString>("name");
        // A null QByteArray means no file is written; QByteArray("") is non-null and writes a
        // zero-byte file.
        QTest::addColumn<QByteArray>("bytes"); // null: no file there
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QString>("failure");
        const QStringList wav{QStringLiteral("audio/x-wav")};
        QTest::newRow("unsupported") << "notes.txt" << QByteArray("text") << QStringList{"text/plain"}
                                     << "notes.txt is not a supported session file.";
        QTest::newRow("empty") << "empty.wav" << QByteArray("") << wav << "empty.wav is empty.";
        QTest::newRow("file gone") << "gone.wav" << QByteArray() << wav
                                   << "gone.wav could not be found. It may have been moved or deleted.";
        QTest::newRow("no type at all")
            << "odd.wav" << QByteArray("x") << QStringList{} << "This Finder item is not a supported file.";
    }

    void firstFailureEndsTheIntake()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, types);
        QFETCH(QString, failure);
        writeFile(QFile::encodeName(file(QStringLiteral("one.wav"))), "1");
        writeFile(QFile::encodeName(file(QStringLiteral("three.wav"))), "3");
        if (!bytes.isNull()) {
            writeFile(QFile::encodeName(file(name)), bytes);
        }
        const auto first = fake(QStringLiteral("one.wav"), file(QStringLiteral("one.wav")));
        const auto second = fake(name, file(name), types);
        const auto third = fake(QStringLiteral("three.wav"), file(QStringLiteral("three.wav")));

        QCOMPARE(loadFailure({first, second, third}), failure);
        // The first item was loaded once and the third never, so the intake stops at the second
        // item's failure.
        QCOMPARE(first->loads, 1);
        QCOMPARE(third->loads, 0);
        // The first item's finished copy is removed as well.
        QCOMPARE(leftovers(), QStringList());
    }

    void cancellingStopsTheItemsStillToCome()
    {
        for (const QString &name :
             {QStringLiteral("one.wav"), QStringLiteral("two.wav"), QStringLiteral("three.wav")}) {
            writeFile(QFile::encodeName(file(name)), name.toUtf8());
        }
        const auto cancellation = CancellationToken::create();
        const auto first = fake(QStringLiteral("one.wav"), file(QStringLiteral("one.wav")));
        const auto second = fake(QStringLiteral("two.wav"), file(QStringLiteral("two.wav")));
        const auto third = fake(QStringLiteral("three.wav"), file(QStringLiteral("three.wav")));
        // Cancelling inside the second item's load means the token is already set before any later
        // item starts.
        second->onLoad = [&] {
            cancellation->cancel();
        };

        // Cancellation reaches the caller as a CancellationError, not as a VelbrookError message.
        QCOMPARE(loadFailure({first, second, third}, cancellation), QStringLiteral("<cancelled>"));
        QCOMPARE(second->loads, 1);
        QCOMPARE(third->loads, 0);
        QCOMPARE(leftovers(), QStringList());
    }

    // A slow source (a network share, a sleeping disk) must not hold a cancelled intake
    // for the rest of its file: the copy stops before its next read.
    void cancellingStopsTheCopyInHand()
    {
        const QString shared = file(QStringLiteral("Mix 5.wav"));
        // 3 × 1'048'576 + 17 bytes gives a copy with several reads still to go after the first.
        writeFile(QFile::encodeName(shared), pattern(3 * 1'048'576 + 17, 'a'));
        const auto cancellation = CancellationToken::create();
        const auto item = fake(QStringLiteral("Mix 5.wav"), shared);
        // The hook runs while the test thread polls the counter, so it is atomic.
        std::atomic<int> reads = 0;
        QSemaphore cancelled;
        item->onCopying = [&](qint64) {
            if (reads++ == 0) {
                // The first call blocks for up to 30 s until the test releases the semaphore,
                // which holds the copy in the middle of the file.
                cancelled.tryAcquire(1, 30000);
            }
        };

        auto loading = ShareIntake::loadFiles({item}, m_shareID, *m_store, cancellation);
        // Reaching 1 shows the copy is parked inside the hook.
        QTRY_COMPARE(reads.load(), 1);
        // Cancel comes before release, so the copy finds the token set as soon as the hook
        // returns.
        cancellation->cancel();
        cancelled.release();
        QCOMPARE(failureOf([&] { test::runSync(std::move(loading)); }), QStringLiteral("<cancelled>"));
        // Still 1: no further read happened after the hook returned.
        QCOMPARE(reads.load(), 1);
        QCOMPARE(leftovers(), QStringList());
    }

    void aFileSavedDuringTheCopyIsRefused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("rewritten ahead of the copy, same size") << "rewrite";
        QTest::newRow("cut short") << "shrink";
        QTest::newRow("appended to") << "append";
        QTest::newRow("a new file renamed over it") << "replace";
    }

    // The copy reads the file in blocks; the file changes after the first one.
    void aFileSavedDuringTheCopyIsRefused()
    {
        QFETCH(QString, change);
        const QString shared = file(QStringLiteral("Mix 3.wav"));
        // 3 × 1'048'576 + 17 bytes, so the changes at 2 MiB and at the end fall after the first
        // hook call.
        const qint64 size = 3 * 1'048'576 + 17;
        writeFile(QFile::encodeName(shared), pattern(size, 'a'));
        backdate(shared);
        const QByteArray path = QFile::encodeName(shared);
        const auto item = fake(QStringLiteral("Mix 3.wav"), shared);
        int changes = 0;
        item->onCopying = [&](qint64) {
            // Only the first hook call changes the file; later calls return at once.
            if (changes++ > 0) {
                return;
            }
            if (change == u"replace") {
                // Writing the new file aside and renaming it over the path swaps in other content
                // of the same size under the same name.
                const QByteArray saved = path + ".saving";
                writeFile(saved, pattern(size, 'b'));
                ::rename(saved.constData(), path.constData());
                return;
            }
            const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
            const QByteArray bytes = pattern(1000, 'z');
            // A rewrite keeps the size the same, so only the modification time and the content
            // show the change; that is why the file was backdated.
            if (change == u"rewrite") {
                ::pwrite(fd, bytes.constData(), size_t(bytes.size()), 2 * 1'048'576);
            } else if (change == u"shrink") {
                ::ftruncate(fd, 2 * 1'048'576 + 5);
            } else {
                ::pwrite(fd, bytes.constData(), size_t(bytes.size()), size);
            }
            ::close(fd);
        };

        QCOMPARE(
            loadFailure({item}),
            QStringLiteral("Mix 3.wav changed while Velbrook was copying it. Try again when it is saved."));
        // The hook ran, so the refusal came from the change and not from something else.
        QVERIFY(changes > 0);
        QCOMPARE(leftovers(), QStringList());

        // Once saved, the same file goes through.
        backdate(shared);
        item->onCopying = nullptr;
        const QList<ValidatedFile> files = load({item});
        QCOMPARE(files.size(), 1);
        // The copy must match the file as it is now, rewritten, cut, extended or replaced.
        QCOMPARE(contents(files[0].url.toLocalFile()), contents(shared));
    }

    // Moved or deleted while it is copied: the copy is refused as for a file that was
    // never there, not as one that was saved.
    void aFileMovedOrDeletedDuringTheCopyIsNotFound_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("renamed") << "rename";
        QTest::newRow("moved to another folder") << "move";
        QTest::newRow("deleted") << "delete";
    }
    void aFileMovedOrDeletedDuringTheCopyIsNotFound()
    {
        QFETCH(QString, change);
        const QString shared = file(QStringLiteral("Mix 4.wav"));
        writeFile(QFile::encodeName(shared), pattern(3 * 1'048'576 + 17, 'a'));
        backdate(shared);
        const QByteArray path = QFile::encodeName(shared);
        QVERIFY(QDir(m_files).mkpath(QStringLiteral("elsewhere")));
        const auto item = fake(QStringLiteral("Mix 4.wav"), shared);
        item->onCopying = [&](qint64 bytes) {
            // The hook acts only at the call that reports 1'048'576 bytes, which is part way into
            // the 3 MiB + 17 byte file.
            if (bytes != 1'048'576) {
                return;
            }
            if (change == u"delete") {
                ::unlink(path.constData());
            } else {
                // A rename or a move keeps the same file, but the shared path no longer names
                // anything.
                const QString to = change == u"rename" ? file(QStringLiteral("Mix 4 final.wav"))
                                                       : file(QStringLiteral("elsewhere/Mix 4.wav"));
                ::rename(path.constData(), QFile::encodeName(to).constData());
            }
        };

        QCOMPARE(loadFailure({item}),
                 QStringLiteral("Mix 4.wav could not be found. It may have been moved or deleted."));
        QCOMPARE(leftovers(), QStringList());
    }

    // A copy cut at the limit would pass every check of its own size.
    void aFileGrowingPastItsLimitDuringTheCopyIsTooLarge()
    {
        const QString shared = file(QStringLiteral("bounce.mp3"));
        const qint64 limit = 52'428'800;
        // It starts 524'288 bytes under the 52'428'800 limit, so the first size check passes.
        writeSparseFile(shared, limit - 1'048'576 / 2);
        backdate(shared);
        const auto item = fake(QStringLiteral("bounce.mp3"), shared, {QStringLiteral("audio/mpeg")});
        const QByteArray path = QFile::encodeName(shared);
        item->onCopying = [&](qint64 bytes) {
            if (bytes == 1'048'576) {
                ::truncate(path.constData(), off_t(limit + 2 * 1'048'576));
            }
        };

        QCOMPARE(loadFailure({item}), QStringLiteral("bounce.mp3 is larger than the 50 MB limit."));
        QCOMPARE(leftovers(), QStringList());
    }

    void argumentsNameLocalFiles_data()
    {
        QTest::addColumn<QByteArray>("argument"); // DIR: the folder of the person's files
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("failure");
        const QString take = QStringLiteral("Take 1.wav");
        const QString mix = QStringLiteral("Mix (final).wav");
        // U+FFFD stands in for the 0xFF byte in the display name.
        const QString odd = QStringLiteral("take\uFFFD.wav");
        const QString notAFile = QStringLiteral("This Finder item is not a supported file.");
        QTest::newRow("absolute path")
            << QByteArray("DIR/Take 1.wav") << take << QByteArray("take") << QString();
        QTest::newRow("relative path") << QByteArray("Take 1.wav") << take << QByteArray("take") << QString();
        // The dot segments resolve against the current folder and need "sub" to exist, which the
        // test creates.
        QTest::newRow("relative path with dot segments")
            << QByteArray("./sub/../Take 1.wav") << take << QByteArray("take") << QString();
        // "Take:" must not be read as a URL scheme; the argument stays a relative path.
        QTest::newRow("a colon in a relative name")
            << QByteArray("Take:2.wav") << QStringLiteral("Take:2.wav") << QByteArray("colon") << QString();
        QTest::newRow("file URI") << QByteArray("file://DIR/Mix%20(final).wav") << mix << QByteArray("mix")
                                  << QString();
        // An upper-case scheme and the host "localhost" are still this computer; after DIR is
        // replaced, the path follows "localhost".
        QTest::newRow("file URI on this computer, query and fragment ignored")
            << QByteArray("FILE://localhostDIR/Take%201.wav?x=1#top") << take << QByteArray("take")
            << QString();
        QTest::newRow("name that is not UTF-8")
            << QByteArray("DIR/take\xff.wav") << odd << QByteArray("odd") << QString();
        // %FF decodes to the raw 0xFF byte, so this names the same file as the row above.
        QTest::newRow("file URI of a name that is not UTF-8")
            << QByteArray("file://DIR/take%FF.wav") << odd << QByteArray("odd") << QString();
        // DIR's leading '/' makes "studio" the host, which is not this computer, so the item is
        // refused.
        QTest::newRow("file on another computer")
            << QByteArray("file://studioDIR/Take%201.wav") << QString() << QByteArray() << notAFile;
        QTest::newRow("network share")
            << QByteArray("smb://studio/share/Take%201.wav") << QString() << QByteArray() << notAFile;
        QTest::newRow("web address") << QByteArray("https://example.com/Take%201.wav") << QString()
                                     << QByteArray() << notAFile;
        // An encoded NUL is refused outright rather than cutting the name short at it.
        QTest::newRow("NUL in a file URI")
            << QByteArray("file://DIR/Take%201.wav%00.txt") << QString() << QByteArray() << notAFile;
        QTest::newRow("missing file") << QByteArray("DIR/gone.wav") << QString() << QByteArray()
                                      << "gone.wav could not be found. It may have been moved or deleted.";
        // A path that goes through a regular file as if it were a folder is reported as not found.
        QTest::newRow("a file inside a file")
            << QByteArray("DIR/Take 1.wav/inner.wav") << QString() << QByteArray()
            << "inner.wav could not be found. It may have been moved or deleted.";
        // A link to itself can never be resolved, and that is reported as unreadable rather than
        // missing.
        QTest::newRow("a link that leads to itself")
            << QByteArray("DIR/loop.wav") << QString() << QByteArray() << "loop.wav could not be read.";
    }

    void argumentsNameLocalFiles()
    {
        QFETCH(QByteArray, argument);
        QFETCH(QString, displayName);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, failure);
        const QByteArray folder = QFile::encodeName(m_files);
        writeFile(folder + "/Take 1.wav", "take");
        writeFile(folder + "/Take:2.wav", "colon");
        writeFile(folder + "/Mix (final).wav", "mix");
        // Raw bytes are used so that a name which is not valid UTF-8 can exist on disk.
        writeFile(folder + "/take\xff.wav", "odd");
        // QTemporaryDir removes by decoded names and would leave this one behind.
        const auto removeOdd = qScopeGuard([&] { ::unlink((folder + "/take\xff.wav").constData()); });
        QVERIFY(QDir().mkpath(m_files + QStringLiteral("/sub")));
        // The relative target "loop.wav" resolves to the link itself.
        QVERIFY(QFile::link(QStringLiteral("loop.wav"), m_files + QStringLiteral("/loop.wav")));
        const QString previous = QDir::currentPath();
        const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        // Relative arguments resolve against the files folder; the guard above restores the
        // previous current folder.
        QVERIFY(QDir::setCurrent(m_files));
        argument.replace("DIR", folder);

        const Items items{std::make_shared<LocalIntakeSource>(argument)};
        if (!failure.isEmpty()) {
            QCOMPARE(loadFailure(items), failure);
            return;
        }
        const QList<ValidatedFile> files = load(items);
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0].displayName, displayName);
        QCOMPARE(contents(files[0].url.toLocalFile()), bytes);
    }
};

QTEST_GUILESS_MAIN(TestShareIntake)
#include "TestShareIntake.moc"

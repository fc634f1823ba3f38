/*
 * Exercises the send step of the share flow on a private bus: queueDelivery stages the private
 * file copies into the upload queue, appends one job to the shared state file and hands the job to
 * the containing app. The helpers read file bytes, permission bits and the stored job list
 * straight from disk, so results are checked apart from the view model. Fault objects make a
 * chosen rename or chmod fail, to show that a failed send leaves no job, no queue folder and
 * unchanged copies, and that a resend or retry then works. A locked account must send nothing.
 */
#include "FailingRename.h"
#include "ShareRig.h"

#include "platform/ContainingAppLauncher.h"
#include "share_extension/ShareStrings.h"
#include "support/FakeContainingApp.h"
#include "support/PrivateBus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

using namespace velbrook;
using namespace velbrook::test;

using Phase = ShareViewModel::Phase;

namespace {

const QString email = QStringLiteral("ada@example.com");

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as an empty array, so a comparison against expected bytes
    // fails instead of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int modeOf(const QString &path)
{
    struct stat info {};
    // lstat reports a symlink's own mode; the 07777 mask keeps the permission, setuid, setgid and
    // sticky bits, and -1 marks a path that could not be read.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QJsonArray storedJobs(const SharedStore &store)
{
    // Returns the top-level jobs array of the state file; a missing file or invalid JSON gives an
    // empty object and so an empty array.
    return QJsonDocument::fromJson(contents(store.stateURL().toLocalFile()))
        .object()
        .value(QStringLiteral("jobs"))
        .toArray();
}

// The private copies as they are now, by path.
QMap<QString, QByteArray> privateCopies(const ShareRig &rig)
{
    QMap<QString, QByteArray> copies;
    // Keyed by local path so that two snapshots can be compared whole, showing that no copy was
    // moved, removed or changed.
    for (const ValidatedFile &file : rig.model->files()) {
        copies.insert(file.url.toLocalFile(), contents(file.url.toLocalFile()));
    }
    return copies;
}

} // namespace

class TestShareDelivery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The case fails once at start without the private bus, rather than in every test.
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
    }

    void sendQueuesOneJobAndStartsTheApp()
    {
        ShareRig rig;
        const StoredAccount ada = rig.signedInEngineer(email, 11, true);
        // An older job for the same account, dated a minute back, is stored first; afterwards the
        // file holds two jobs, with the new one read at index 0.
        UploadJob earlier;
        earlier.id = QUuid::createUuid();
        earlier.accountID = ada.id;
        earlier.createdAt = earlier.updatedAt = rig.clock.now().addSecs(-60);
        rig.store.appendJob(earlier);
        FakeContainingApp app;
        app.installTaker(QStringLiteral(URL_HANDOFF_PEER));
        // Time enough for the app to come up on a loaded machine.
        const ContainingAppLauncher launcher(
            app.ownPath(), [](const std::exception &, const QString &) {}, app.socketPath(),
            std::chrono::seconds(30));
        // One file per entry with that many bytes, named Take 1.wav, Take 2.wav as the expected
        // originalName values show.
        rig.share({3, 5}, ShareViewModel::openingWith(launcher));
        rig.startAndChooseTheSession();
        const EligibleSession session = *rig.model->selectedSession();
        const QList<ValidatedFile> files = rig.model->files();
        // Bytes read before sending, to compare with the staged copies once the private copies are
        // gone.
        const QList<QByteArray> bytes{contents(files[0].url.toLocalFile()),
                                      contents(files[1].url.toLocalFile())};

        // The send button twice in a row.
        auto first = rig.model->queueDelivery();
        // Both calls start before either runs; one finish, one handed-off request and one new job
        // below show that the second call queues nothing more.
        auto second = rig.model->queueDelivery();
        runSync(std::move(first));
        runSync(std::move(second));

        QVERIFY(rig.model->queuedJobID().has_value());
        const QString job = JSONValue::uuidText(*rig.model->queuedJobID());
        // Finished only once the app had the URL.
        QCOMPARE(app.takenRequest(),
                 std::optional<QString>(QStringLiteral("velbrook-mac://upload?id=") + job));
        // The job id is handed over in upper case.
        QCOMPARE(job, job.toUpper());
        QCOMPARE(rig.finished, 1);
        QVERIFY(rig.cancellations.isEmpty());
        // After a successful hand-off the phase stays queuing; queued is what a send ends in when
        // the app does not open.
        QCOMPARE(rig.model->phase(), Phase::queuing);
        QVERIFY(!rig.model->isOpeningApp());

        const QJsonArray jobs = storedJobs(rig.store);
        QCOMPARE(jobs.size(), 2);
        const QString created = QStringLiteral("2026-03-14T12:00:00Z");
        QJsonArray expectedFiles;
        for (qsizetype index = 0; index < files.size(); ++index) {
            const QString fileID = JSONValue::uuidText(files[index].id);
            // The staged name is the file id, a dash and the original name with its space made an
            // underscore, inside a folder named by the job id: Take 1.wav becomes
            // <fileID>-Take_1.wav.
            expectedFiles.append(QJsonObject{
                {QStringLiteral("id"), fileID},
                {QStringLiteral("originalName"), QStringLiteral("Take %1.wav").arg(index + 1)},
                {QStringLiteral("stagedRelativePath"),
                 job + u'/' + fileID + QStringLiteral("-Take_%1.wav").arg(index + 1)},
                {QStringLiteral("size"), files[index].size},
                {QStringLiteral("status"), QStringLiteral("queued")},
                {QStringLiteral("progress"), 0},
            });
        }
        // An empty label would match on both sides without showing it was filled in.
        QVERIFY(!session.scheduleSummary().isEmpty());
        const QJsonObject expected{
            {QStringLiteral("id"), job},
            {QStringLiteral("accountID"), ada.id},
            {QStringLiteral("bookingID"), 511},
            {QStringLiteral("artistName"), QStringLiteral("Mara")},
            {QStringLiteral("studioName"), QStringLiteral("North Room")},
            {QStringLiteral("sessionLabel"), session.scheduleSummary()},
            {QStringLiteral("files"), expectedFiles},
            {QStringLiteral("status"), QStringLiteral("queued")},
            {QStringLiteral("heldForPayment"), false},
            {QStringLiteral("createdAt"), created},
            {QStringLiteral("updatedAt"), created},
        };
        QCOMPARE(jobs.at(0).toObject(), expected);

        const QString queue = rig.store.queueRootURL().toLocalFile() + u'/';
        for (qsizetype index = 0; index < files.size(); ++index) {
            const QString staged =
                queue +
                expectedFiles[index].toObject().value(QStringLiteral("stagedRelativePath")).toString();
            QCOMPARE(contents(staged), bytes[index]);
            // Each staged file is readable and writable by its owner only.
            QCOMPARE(modeOf(staged), 0600);
        }
        // The share folder of private copies is removed once the job holds the files.
        QVERIFY(!QFileInfo::exists(rig.shareFolder()));
    }

    void aFailedSendLeavesNothingAndCanBeSentAgain_data()
    {
        QTest::addColumn<QString>("call"); // the file call that fails
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QString>("message");

        // nth counts matching calls, so 2 fails the second file of three after the first was
        // already staged; that first file must be undone as well.
        QTest::newRow("staging the second of three files")
            << "rename" << QStringLiteral("/UploadQueue/") << 2
            << QStringLiteral("Could not move the file into the upload queue: Input/output error");
        QTest::newRow("restricting the second staged file to its owner")
            << "chmod" << QStringLiteral("/UploadQueue/") << 2
            << QStringLiteral("Could not restrict the file to its owner: Operation not permitted");
        // The first rename into the state file fails, after every file was staged, so all of the
        // staging has to be undone.
        QTest::newRow("appending the job")
            << "rename" << QStringLiteral("companion-state.json") << 1
            << QStringLiteral("Could not replace the file: Input/output error");
    }

    void aFailedSendLeavesNothingAndCanBeSentAgain()
    {
        QFETCH(QString, call);
        QFETCH(QString, destination);
        QFETCH(int, nth);
        QFETCH(QString, message);
        ShareRig rig;
        rig.signedInEngineer(email, 11, false);
        rig.share({1, 2, 3});
        rig.startAndChooseTheSession();
        const QMap<QString, QByteArray> copies = privateCopies(rig);

        if (call == u"chmod") {
            // The fault lives only inside this block, so the resend below runs without it.
            const FailingChmod fault(FailingRename::nth(destination, nth, EPERM));
            runSync(rig.model->queueDelivery());
        } else {
            const FailingRename fault(FailingRename::nth(destination, nth, EIO));
            runSync(rig.model->queueDelivery());
        }

        // A failed send returns to confirm with the reason and keeps the chosen session, so the
        // same send can be made again.
        QCOMPARE(rig.model->phase(), Phase::confirm);
        QCOMPARE(rig.model->errorMessage(), std::optional(message));
        QCOMPARE(rig.model->queuedJobID(), std::nullopt);
        QVERIFY(rig.store.loadState().jobs.isEmpty());
        QVERIFY(rig.queueFolders().isEmpty());
        // The private copies are byte for byte as before, so nothing was lost in moving the staged
        // files back.
        QCOMPARE(privateCopies(rig), copies);
        QVERIFY(rig.handOffs.isEmpty());

        // A second send with no fault queues one job of three files in one folder, hands it off
        // once and finishes once.
        runSync(rig.model->queueDelivery());

        const QList<UploadJob> jobs = rig.store.loadState().jobs;
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.constFirst().files.size(), 3);
        QCOMPARE(rig.queueFolders(), QStringList{JSONValue::uuidText(jobs.constFirst().id)});
        QCOMPARE(rig.handOffs.size(), 1);
        QCOMPARE(rig.finished, 1);
    }

    void aCopyThatCannotComeBackIsReadAgain()
    {
        ShareRig rig;
        rig.signedInEngineer(email, 11, false);
        rig.share({1, 2, 3});
        rig.startAndChooseTheSession();

        {
            // The staging fault fails the second file, and the wrapper also fails every rename
            // into the incoming shares folder, so the first staged file cannot go back to its
            // private copy.
            auto staging = FailingRename::nth(QStringLiteral("/UploadQueue/"), 2, EIO);
            const FailingRename fault([&](const QString &to) {
                return to.contains(QStringLiteral("/IncomingShares/")) ? EIO : staging(to);
            });
            runSync(rig.model->queueDelivery());
        }

        // With a copy that cannot be restored, the model moves to failed instead of confirm, drops
        // its file list and removes the share folder.
        QCOMPARE(rig.model->phase(), Phase::failed);
        QCOMPARE(rig.model->errorMessage(),
                 std::optional(
                     QStringLiteral("Could not move the file into the upload queue: Input/output error")));
        QVERIFY(rig.model->files().isEmpty());
        QVERIFY(rig.store.loadState().jobs.isEmpty());
        QVERIFY(rig.queueFolders().isEmpty());
        QVERIFY(!QFileInfo::exists(rig.shareFolder()));

        // retry reads the shared items again from the source (a load count of 2) and goes back to
        // choosing a session.
        runSync(rig.model->retry());

        QCOMPARE(rig.sources[0]->loads, 2);
        QCOMPARE(rig.model->files().size(), 3);
        QCOMPARE(rig.model->phase(), Phase::chooseSession);
        // The session choice does not survive the reload, so it is made again before sending.
        rig.model->selectSession(rig.model->sessions().constFirst());
        runSync(rig.model->queueDelivery());
        QCOMPARE(rig.store.loadState().jobs.size(), 1);
        QCOMPARE(rig.finished, 1);
    }

    void aLockedAccountSendsNothing()
    {
        ShareRig rig;
        rig.signedInEngineer(email, 11, true);
        rig.share({4});
        rig.startAndChooseTheSession();
        const QMap<QString, QByteArray> copies = privateCopies(rig);
        // One second past the unlock window locks the account between choosing the session and
        // sending.
        rig.clock.advance(StoredAccount::unlockWindowSeconds + 1);

        runSync(rig.model->queueDelivery());

        // The send finds the lock first: it moves to unlock, clears the sessions and the
        // selection, and touches no file or job.
        QCOMPARE(rig.model->phase(), Phase::unlockAccount);
        QCOMPARE(rig.model->errorMessage(), std::optional(ShareStrings::unlockBeforeSending()));
        QVERIFY(rig.model->sessions().isEmpty());
        QCOMPARE(rig.model->selectedSession(), std::nullopt);
        QCOMPARE(privateCopies(rig), copies);
        QVERIFY(rig.queueFolders().isEmpty());
        QVERIFY(rig.store.loadState().jobs.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestShareDelivery)
#include "TestShareDelivery.moc"

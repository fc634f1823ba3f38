/*
 * Exercises SessionFileBrowser against GatedSessionFiles, whose loads and deletions wait until the
 * test answers or fails them, so each test decides exactly when a result arrives relative to other
 * calls. Rig gives a browser with booking 501 of the test account already loaded and showing files
 * a and b. Tests then start more loads or deletions, read the held calls from service.loads and
 * service.deletions, and release them in chosen orders. The checks cover which results are
 * dropped, the generation counter, the message chosen for each failure kind, cancellation and
 * reset, and how deletion takes priority over loading.
 */
#include "GatedSessionFiles.h"
#include "app/session_files/model/SessionFileBrowser.h"
#include "client/APIRequestError.h"
#include "client/MacSessionExpired.h"
#include "foundation/base/VelbrookError.h"

#include <QSignalSpy>
#include <QTest>

using namespace velbrook;
using namespace velbrook::test;

namespace {

// The default account for every Rig call; the rows that test another account compare against it.
const QString account = QStringLiteral("account-1");
// The error the browser is expected to show when a load is answered for a booking other than the
// one it asked for.
const QString sessionChanged =
    QStringLiteral("The session changed while its files were loading. Please refresh.");
// The default message failureOf puts into a server error. It is also the deletionError expected
// for the "service message" rows.
const QString notDeleted = QStringLiteral("The file could not be deleted. Please try again.");

// Each kind selects one exception type in failureOf; `other` yields an unauthorized request error
// that has no dedicated text of its own.
enum class Failure { velbrook, sessionExpired, cancelled, other };

// Only the velbrook case carries `message`; the other kinds ignore it. For example,
// failureOf(Failure::cancelled, x) gives a plain CancellationError whatever x is.
std::exception_ptr failureOf(Failure failure, const QString &message = notDeleted)
{
    switch (failure) {
    case Failure::velbrook:
        return std::make_exception_ptr(VelbrookError::server(message));
    case Failure::sessionExpired:
        return std::make_exception_ptr(MacSessionExpired());
    case Failure::cancelled:
        return std::make_exception_ptr(CancellationError());
    case Failure::other:
        break;
    }
    // Reached for Failure::other through the break, and for any value the switch does not list.
    return std::make_exception_ptr(APIRequestError::unauthorized());
}

// The name is the id plus ".wav", so "a" becomes "a.wav". The browser identifies a file by its id,
// so any file built here matches the listed one with the same id.
SessionFile fileNamed(const QString &id)
{
    SessionFile file;
    file.id = id;
    file.name = id + QStringLiteral(".wav");
    file.format = QStringLiteral("wav");
    return file;
}

// session.id is what the browser compares with the booking it asked for; an answer built with 502
// for a 501 request becomes the "session changed" error. prep is set to an empty list, not left
// empty as an optional.
SessionFilesResponse filesOf(qint64 bookingID, const QStringList &ids)
{
    SessionFilesResponse response;
    response.session.id = bookingID;
    response.session.artistName = QStringLiteral("Mara");
    response.checkedAt = QStringLiteral("2026-03-14T12:00:00Z");
    response.prep = QList<SessionPrepItem>{};
    for (const QString &id : ids) {
        response.files.append(fileNamed(id));
    }
    return response;
}

// Returns an empty list both for no response and for a response with no files. Tests that expect
// nothing shown therefore compare response() with nullopt directly instead.
QStringList idsOf(const std::optional<SessionFilesResponse> &response)
{
    QStringList ids;
    if (response) {
        for (const SessionFile &file : response->files) {
            ids.append(file.id);
        }
    }
    return ids;
}

// A browser over held requests, with booking 501 of `account` loaded and showing a and b.
struct Rig {
    // Passed to the browser as the loader and, in remove, for both service arguments. Every
    // request the browser makes lands in its loads or deletions list.
    GatedSessionFiles service;
    SessionFileBrowser browser;

    // The first load is answered straight away, so loads[0] is already spent and the loads a test
    // starts begin at index 1.
    Rig()
    {
        load();
        service.loads.last()->answer(filesOf(501, {QStringLiteral("a"), QStringLiteral("b")}));
    }

    // Defaults to booking 501 of `account` with no cancellation token;
    // anotherDestinationEmptiesAtOnce overrides the last two.
    QCoro::Task<> load(qint64 bookingID = 501, std::shared_ptr<CancellationToken> cancellation = nullptr,
                       const QString &accountID = account)
    {
        return browser.load(accountID, bookingID, service, std::move(cancellation));
    }

    // Builds the file with fileNamed, so only the id has to match a shown file. The same service
    // fills both service parameters of deleteFile.
    QCoro::Task<> remove(const QString &id, qint64 bookingID = 501, const QString &accountID = account)
    {
        return browser.deleteFile(fileNamed(id), accountID, bookingID, service, service);
    }
};

} // namespace

Q_DECLARE_METATYPE(Failure)

class TestSessionFileBrowser : public QObject {
    Q_OBJECT

private slots:
    // While a deletion is held, a load is refused outright: its task is already finished, no
    // request is queued, the generation is unchanged, nothing starts loading and the deletion
    // keeps its file id.
    void loadDuringDeletionDoesNothing()
    {
        Rig rig;
        QCoro::Task<> deletion = rig.remove(QStringLiteral("a"));
        const qint64 generation = rig.browser.generation();

        QCoro::Task<> refused = rig.load();
        QVERIFY(refused.isReady());
        QCOMPARE(rig.service.loads.size(), 1);
        QCOMPARE(rig.browser.generation(), generation);
        QVERIFY(!rig.browser.isLoading());
        QCOMPARE(rig.browser.deletingFileID(), std::optional(QStringLiteral("a")));
    }

    // Crosses the order in which the two loads are answered with whether the first one fails,
    // giving four rows.
    void ofTwoLoadsOnlyTheLastApplies_data()
    {
        QTest::addColumn<bool>("firstAnswersFirst");
        QTest::addColumn<bool>("firstFails");
        QTest::newRow("in order, files") << true << false;
        QTest::newRow("in order, failure") << true << true;
        QTest::newRow("late first, files") << false << false;
        QTest::newRow("late first, failure") << false << true;
    }

    void ofTwoLoadsOnlyTheLastApplies()
    {
        QFETCH(bool, firstAnswersFirst);
        QFETCH(bool, firstFails);
        Rig rig;
        rig.load();
        rig.load();
        // loads[0] belongs to Rig's constructor, so these are the two loads started just above.
        auto first = rig.service.loads[1];
        auto second = rig.service.loads[2];
        const auto answerFirst = [&] {
            if (firstFails) {
                first->fail(failureOf(Failure::velbrook));
            } else {
                first->answer(filesOf(501, {QStringLiteral("stale")}));
            }
        };

        // The superseded first result changes nothing visible: the second load keeps isLoading
        // true, files a and b still show, and even a failure sets no message.
        if (firstAnswersFirst) {
            answerFirst();
            QVERIFY(rig.browser.isLoading());
            QCOMPARE(idsOf(rig.browser.response()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
            QCOMPARE(rig.browser.errorMessage(), std::nullopt);
        }
        second->answer(filesOf(501, {QStringLiteral("b")}));
        // A first answer arriving after the second must not overwrite the newer list "b" with
        // "stale", nor show an error.
        if (!firstAnswersFirst) {
            answerFirst();
        }
        QVERIFY(!rig.browser.isLoading());
        QCOMPARE(idsOf(rig.browser.response()), QStringList{QStringLiteral("b")});
        QCOMPARE(rig.browser.errorMessage(), std::nullopt);
    }

    // Both rows change the destination, one by booking and one by account, and both must behave
    // alike.
    void anotherDestinationEmptiesAtOnce_data()
    {
        QTest::addColumn<QString>("accountID");
        QTest::addColumn<qint64>("bookingID");
        QTest::newRow("another booking") << account << 502LL;
        QTest::newRow("another account") << QStringLiteral("account-2") << 501LL;
    }

    void anotherDestinationEmptiesAtOnce()
    {
        QFETCH(QString, accountID);
        QFETCH(qint64, bookingID);
        Rig rig;
        rig.load();
        // Switching destination clears the shown response at once, so files of booking 501 never
        // show while another destination loads.
        rig.load(bookingID, nullptr, accountID);

        QCOMPARE(rig.browser.response(), std::nullopt);
        QCOMPARE(rig.browser.destination(), (std::optional(SessionFilesDestination{accountID, bookingID})));
        QCOMPARE(rig.service.loads.last()->accountID, accountID);
        QCOMPARE(rig.service.loads.last()->bookingID, bookingID);
        // The held answer for the old destination arrives while the new one loads. It is dropped:
        // nothing is shown and loading continues.
        rig.service.loads[1]->answer(filesOf(501, {QStringLiteral("a")}));
        QCOMPARE(rig.browser.response(), std::nullopt);
        QVERIFY(rig.browser.isLoading());
        rig.service.loads[2]->answer(filesOf(bookingID, {QStringLiteral("c")}));
        QCOMPARE(idsOf(rig.browser.response()), QStringList{QStringLiteral("c")});
        QVERIFY(!rig.browser.isLoading());
    }

    // The message column is the errorMessage expected after the load. The first row answers with
    // files for booking 502 instead of failing, so its failure column is never used.
    void failedLoadDropsTheShownFiles_data()
    {
        QTest::addColumn<bool>("otherBooking");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("answer for another booking") << true << Failure::other << sessionChanged;
        QTest::newRow("service message")
            << false << Failure::velbrook << QStringLiteral("Choose a valid session to view its files.");
        QTest::newRow("expired sign-in") << false << Failure::sessionExpired << MacSessionExpired::description();
        const QString connection =
            QStringLiteral("Session files couldn’t be loaded. Check your connection and try again.");
        // A CancellationError that did not come from this load's own token is reported with the
        // generic connection text, the same as any other failure.
        QTest::newRow("words naming only the kind") << false << Failure::cancelled << connection;
        QTest::newRow("anything else") << false << Failure::other << connection;
    }

    void failedLoadDropsTheShownFiles()
    {
        QFETCH(bool, otherBooking);
        QFETCH(Failure, failure);
        QFETCH(QString, message);
        Rig rig;
        rig.load();
        // A successful answer for booking 502 while 501 is the destination is treated as a failure
        // with the sessionChanged text.
        if (otherBooking) {
            rig.service.loads.last()->answer(filesOf(502, {QStringLiteral("c")}));
        } else {
            // The row's message only reaches the velbrook kind. The expired-sign-in row expects
            // MacSessionExpired::description(), and the remaining kinds expect the fixed
            // connection text.
            rig.service.loads.last()->fail(failureOf(failure, message));
        }

        QCOMPARE(rig.browser.response(), std::nullopt);
        QCOMPARE(rig.browser.errorMessage(), std::optional(message));
        QVERIFY(!rig.browser.isLoading());
        // The next load starts without the old message.
        rig.load();
        QCOMPARE(rig.browser.errorMessage(), std::nullopt);
    }

    void cancelledLoadChangesOnlyIsLoading_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("answer") << false;
        QTest::newRow("failure") << true;
    }

    // Once its token is cancelled, a load's answer or failure is ignored: only isLoading returns
    // to false, and the earlier files a and b stay. The spies are made after the load starts, so
    // they count only what the completion emits.
    void cancelledLoadChangesOnlyIsLoading()
    {
        QFETCH(bool, fails);
        Rig rig;
        const auto cancellation = CancellationToken::create();
        rig.load(501, cancellation);
        QSignalSpy responses(&rig.browser, &SessionFileBrowser::responseChanged);
        QSignalSpy messages(&rig.browser, &SessionFileBrowser::errorMessageChanged);

        cancellation->cancel();
        if (fails) {
            rig.service.loads.last()->fail(failureOf(Failure::velbrook));
        } else {
            rig.service.loads.last()->answer(filesOf(501, {QStringLiteral("c")}));
        }
        QVERIFY(!rig.browser.isLoading());
        QCOMPARE(idsOf(rig.browser.response()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(rig.browser.errorMessage(), std::nullopt);
        QCOMPARE(responses.size(), 0);
        QCOMPARE(messages.size(), 0);
    }

    // The situation names are matched as plain strings in deletionIsRefused; any unmatched name
    // falls through to the running-deletion case.
    void deletionIsRefused_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("file not listed") << QStringLiteral("not listed");
        QTest::newRow("another booking") << QStringLiteral("booking");
        QTest::newRow("another account") << QStringLiteral("account");
        QTest::newRow("nothing loaded") << QStringLiteral("nothing loaded");
        QTest::newRow("another deletion runs") << QStringLiteral("deleting");
    }

    // In each situation deleteFile returns an already finished task, sends no request and leaves
    // the generation unchanged.
    void deletionIsRefused()
    {
        QFETCH(QString, situation);
        Rig rig;
        QString id = QStringLiteral("a");
        qint64 bookingID = 501;
        QString accountID = account;
        if (situation == QLatin1String("not listed")) {
            id = QStringLiteral("z");
        } else if (situation == QLatin1String("booking")) {
            bookingID = 502;
        } else if (situation == QLatin1String("account")) {
            accountID = QStringLiteral("account-2");
        } else if (situation == QLatin1String("nothing loaded")) {
            // reset empties the response, so no file is listed for the deletion to act on.
            rig.browser.reset();
        } else {
            // Starts a deletion of b that stays held, so the deletion of a below meets a running
            // one.
            rig.remove(QStringLiteral("b"));
        }
        // Read after the setup because the setup's own deletion of b adds a request and may move
        // the generation.
        const qint64 generation = rig.browser.generation();
        const qsizetype deletions = rig.service.deletions.size();

        QCoro::Task<> refused = rig.remove(id, bookingID, accountID);
        QVERIFY(refused.isReady());
        QCOMPARE(rig.service.deletions.size(), deletions);
        QCOMPARE(rig.browser.generation(), generation);
    }

    // A deletion started during a held load ends that load at once. The load's late answer is then
    // dropped, so "stale" never replaces a and b while the deletion runs.
    void deletionSupersedesARunningLoad()
    {
        Rig rig;
        rig.load();
        QVERIFY(rig.browser.isLoading());
        rig.remove(QStringLiteral("a"));
        QVERIFY(!rig.browser.isLoading());

        rig.service.loads.last()->answer(filesOf(501, {QStringLiteral("stale")}));
        QVERIFY(!rig.browser.isLoading());
        QCOMPARE(idsOf(rig.browser.response()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(rig.browser.deletingFileID(), std::optional(QStringLiteral("a")));
    }

    // The deleted file leaves the list as soon as the service confirms, before any reload. The
    // deletion task stays unfinished until the reload it started is answered; loads holds Rig's
    // load plus that reload.
    void deletedFileLeavesAtOnceThenTheListReloads()
    {
        Rig rig;
        QCoro::Task<> deletion = rig.remove(QStringLiteral("a"));
        QCOMPARE(rig.service.deletions.last()->fileID, QStringLiteral("a"));
        QCOMPARE(rig.service.deletions.last()->bookingID, 501);

        rig.service.deletions.last()->answer({});
        QCOMPARE(idsOf(rig.browser.response()), QStringList{QStringLiteral("b")});
        QCOMPARE(rig.browser.deletingFileID(), std::nullopt);
        QVERIFY(rig.browser.isLoading());
        QCOMPARE(rig.service.loads.size(), 2);
        QVERIFY(!deletion.isReady());

        rig.service.loads.last()->answer(filesOf(501, {QStringLiteral("b"), QStringLiteral("c")}));
        QCOMPARE(idsOf(rig.browser.response()), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
        QVERIFY(!rig.browser.isLoading());
        QCOMPARE(rig.browser.deletionError(), std::nullopt);
        QVERIFY(deletion.isReady());
    }

    // Names repeat in a session (a file delivered twice); the id is what names one file.
    void deletingAFileKeepsAnotherOfTheSameName()
    {
        Rig rig;
        SessionFilesResponse twins = filesOf(501, {QStringLiteral("a"), QStringLiteral("b")});
        for (SessionFile &file : twins.files) {
            file.name = QStringLiteral("Mix.wav");
        }
        QCoro::Task<> reload = rig.load();
        rig.service.loads.last()->answer(twins);
        QCOMPARE(idsOf(rig.browser.response()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

        // Passes the listed twin itself, not a file made by fileNamed. The request still carries
        // only id b, and afterwards a is kept even though the two share a name.
        QCoro::Task<> deletion = rig.browser.deleteFile(twins.files[1], account, 501, rig.service, rig.service);
        QCOMPARE(rig.service.deletions.last()->fileID, QStringLiteral("b"));
        rig.service.deletions.last()->answer({});

        QCOMPARE(idsOf(rig.browser.response()), QStringList{QStringLiteral("a")});
    }

    // The message column is the expected deletionError. One row also fails the reload to show that
    // the two errors are kept apart; the last row uses the generic deletion text.
    void failedDeletionReportsAfterTheReload_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<bool>("reloadFails");
        QTest::addColumn<QString>("message");
        QTest::newRow("service message") << Failure::velbrook << false << notDeleted;
        QTest::newRow("service message, reload fails") << Failure::velbrook << true << notDeleted;
        QTest::newRow("expired sign-in") << Failure::sessionExpired << false << MacSessionExpired::description();
        QTest::newRow("anything else")
            << Failure::other << false
            << QStringLiteral("The file couldn’t be deleted. Check your connection and try again.");
    }

    void failedDeletionReportsAfterTheReload()
    {
        QFETCH(Failure, failure);
        QFETCH(bool, reloadFails);
        QFETCH(QString, message);
        Rig rig;
        // Starting a new deletion clears any earlier deletion error.
        rig.browser.setDeletionError(QStringLiteral("an earlier one"));
        rig.remove(QStringLiteral("a"));
        QCOMPARE(rig.browser.deletionError(), std::nullopt);

        // After the failure, deletingFileID clears and a reload starts, but the error stays hidden
        // and a and b stay listed until that reload settles.
        rig.service.deletions.last()->fail(failureOf(failure));
        QCOMPARE(rig.browser.deletingFileID(), std::nullopt);
        QVERIFY(rig.browser.isLoading());
        QCOMPARE(rig.browser.deletionError(), std::nullopt);
        QCOMPARE(idsOf(rig.browser.response()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

        if (reloadFails) {
            // A failed reload sets errorMessage to the error's own text. It does not replace the
            // deletion's message, and both show together.
            rig.service.loads.last()->fail(VelbrookError::network(QStringLiteral("Offline.")));
        } else {
            rig.service.loads.last()->answer(filesOf(501, {QStringLiteral("a"), QStringLiteral("b")}));
        }
        QCOMPARE(rig.browser.deletionError(), std::optional(message));
        QCOMPARE(rig.browser.errorMessage(),
                 reloadFails ? std::optional(QStringLiteral("Offline.")) : std::nullopt);
        QVERIFY(!rig.browser.isLoading());
    }

    void resetVoidsTheRunningOperation_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("fails");
        QTest::newRow("load answers") << QStringLiteral("load") << false;
        QTest::newRow("load fails") << QStringLiteral("load") << true;
        QTest::newRow("deletion succeeds") << QStringLiteral("delete") << false;
        QTest::newRow("deletion fails") << QStringLiteral("delete") << true;
    }

    // reset during a held load or deletion clears the state at once. The held call's later result
    // then emits none of the four signals, and a voided deletion starts no reload.
    void resetVoidsTheRunningOperation()
    {
        QFETCH(QString, operation);
        QFETCH(bool, fails);
        Rig rig;
        const bool deleting = operation == QLatin1String("delete");
        if (deleting) {
            rig.remove(QStringLiteral("a"));
        } else {
            rig.load();
        }

        rig.browser.reset();
        QCOMPARE(rig.browser.response(), std::nullopt);
        QCOMPARE(rig.browser.destination(), std::nullopt);
        QVERIFY(!rig.browser.isLoading());
        QCOMPARE(rig.browser.deletingFileID(), std::nullopt);

        QSignalSpy responses(&rig.browser, &SessionFileBrowser::responseChanged);
        QSignalSpy loading(&rig.browser, &SessionFileBrowser::isLoadingChanged);
        QSignalSpy messages(&rig.browser, &SessionFileBrowser::errorMessageChanged);
        QSignalSpy deletionErrors(&rig.browser, &SessionFileBrowser::deletionErrorChanged);
        if (deleting && fails) {
            rig.service.deletions.last()->fail(failureOf(Failure::velbrook));
        } else if (deleting) {
            rig.service.deletions.last()->answer({});
        } else if (fails) {
            rig.service.loads.last()->fail(failureOf(Failure::velbrook));
        } else {
            rig.service.loads.last()->answer(filesOf(501, {QStringLiteral("c")}));
        }
        // A voided deletion leaves only Rig's load. The load case counts Rig's load plus the one
        // it voided.
        QCOMPARE(rig.service.loads.size(), deleting ? 1 : 2);
        QCOMPARE(responses.size() + loading.size() + messages.size() + deletionErrors.size(), 0);
    }

    // The browser is destroyed while its load is held. Answering afterwards must still finish the
    // task without touching the destroyed browser.
    void answersAfterTheBrowserIsGoneAreDropped()
    {
        GatedSessionFiles service;
        auto browser = std::make_unique<SessionFileBrowser>();
        QCoro::Task<> loading = browser->load(account, 501, service);
        browser.reset();

        service.loads.last()->answer(filesOf(501, {QStringLiteral("a")}));
        QVERIFY(loading.isReady());
    }
};

// Runs without a widget application, since only the model is exercised.
QTEST_GUILESS_MAIN(TestSessionFileBrowser)
#include "TestSessionFileBrowser.moc"

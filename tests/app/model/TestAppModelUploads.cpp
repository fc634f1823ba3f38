/*
 * Tests of how AppModel answers app URLs, starts upload passes and reacts to the queue runner
 * lock. Each test builds an AppModelRig, which supplies a shared store, clock, scripted processor,
 * notifications and router. A test writes jobs into the store, drives the model through routed
 * URLs, reloadState, processQueueIfNeeded or start, and checks model properties and the
 * processor's pass count. The lock tests build a QueueRunnerLock, sometimes over injected
 * LockFileCalls, and rebuild the model over that lock's standing, so the model never takes the
 * lock itself. Passes run asynchronously, which is why so many checks poll with QTRY_ macros.
 */
#include "support/AppModelRig.h"
#include "support/NoLocks.h"
#include "support/PrivateBus.h"
#include "support/QueueLockHolder.h"

#include "foundation/store/QueueRunnerLock.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

using namespace velbrook;
using namespace velbrook::test;

namespace {
// Replaces the whole job list in one mutate, so jobs already in the store are dropped and the
// model sees exactly these jobs on its next read.
void putJobs(SharedStore &store, const QList<UploadJob> &jobs)
{
    store.mutate([&](CompanionState &state) { state.jobs = jobs; });
}

// Plays the processor: every job waiting when it looks is delivered.
void deliverWaitingJobs(SharedStore &store)
{
    // Only queued and uploading count as waiting, the same two statuses that
    // startsPassesOnlyForWaitingJobs expects to start a pass. Failed and delivered jobs are left
    // as they are.
    store.mutate([](CompanionState &state) {
        for (UploadJob &job : state.jobs) {
            if (job.status == UploadJobStatus::queued || job.status == UploadJobStatus::uploading) {
                job.status = UploadJobStatus::delivered;
            }
        }
    });
}

// The model as main() builds it, over the queue lock's standing.
void rebuildModel(AppModelRig &rig, QueueRunnerLock::Standing standing)
{
    // Starts from the rig's fast options and replaces only the clock and the queue runner
    // standing, so each lock case differs from the usual model in that standing alone.
    AppModel::Options options = AppModelRig::fastOptions();
    options.clock = &rig.clock;
    options.queueRunner = standing;
    // Reassigning the unique_ptr destroys the previous model, so spies or connections made on it
    // do not carry over to the new one.
    rig.model = std::make_unique<AppModel>(rig.store, *rig.client, rig.processor, *rig.webSession,
                                           rig.notifications, options);
    // The new model has to listen to the router itself, or URLs routed later in the test would not
    // reach it.
    rig.model->listenTo(rig.router);
}
} // namespace

// QTest runs the private slots in order, each data slot feeding the test slot of the same name row
// by row, with initTestCase first.
class TestAppModelUploads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure in initTestCase stops QTest from running any test function, so nothing runs
        // without the private bus.
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
    }

    void handlesAppUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("activates");
        QTest::addColumn<QString>("route");   // "" = none requested
        QTest::addColumn<QString>("request"); // "engineer", "<account>/<provider>" or ""
        QTest::addColumn<QString>("error");
        // passes is the number of processor passes the URL should start; every row expects either
        // none or one.
        QTest::addColumn<int>("passes");

        // Expected for every reauth URL whose items do not match exactly: names and the provider
        // value are case-sensitive, both items are required and each needs a value. These rows
        // request no route at all.
        const QString unidentified = QStringLiteral("Velbrook could not identify the account to unlock.");
        QTest::newRow("other scheme") << "https://signin" << false << ""
                                      << ""
                                      << "" << 0;
        QTest::newRow("no scheme") << "signin" << false << ""
                                   << ""
                                   << "" << 0;
        // A URL with the app scheme activates the window and falls back to sessions whenever the
        // host is missing or unknown.
        QTest::newRow("no host") << "velbrook-mac:" << true << "sessions"
                                 << ""
                                 << "" << 0;
        QTest::newRow("empty host") << "velbrook-mac://" << true << "sessions"
                                    << ""
                                    << "" << 0;
        QTest::newRow("other host") << "velbrook-mac://settings" << true << "sessions"
                                    << ""
                                    << "" << 0;
        QTest::newRow("signin") << "velbrook-mac://signin" << true << "sessions"
                                << "engineer"
                                << "" << 0;
        // Host names are matched case-sensitively: "SignIn" and "UPLOAD" get the fallback route
        // and start nothing.
        QTest::newRow("signin, capitalised") << "velbrook-mac://SignIn" << true << "sessions"
                                             << ""
                                             << "" << 0;
        QTest::newRow("upload, capitalised") << "velbrook-mac://UPLOAD?id=x" << true << "sessions"
                                             << ""
                                             << "" << 0;
        // An OAuth callback with no sign-in in progress is handled like an unknown host.
        QTest::newRow("sign-in callback, no sign-in open")
            << "velbrook-mac://oauth/callback?code=c&auth_state=s" << true << "sessions"
            << ""
            << "" << 0;
        // Only the upload host routes to deliveries and starts a pass, and the id item is neither
        // required nor checked.
        QTest::newRow("upload with id") << "velbrook-mac://upload?id=anything" << true << "deliveries"
                                        << ""
                                        << "" << 1;
        QTest::newRow("upload without id") << "velbrook-mac://upload" << true << "deliveries"
                                           << ""
                                           << "" << 1;
        QTest::newRow("reauth apple")
            << "velbrook-mac://reauth?accountID=u-1&provider=apple" << true << "sessions"
            << "u-1/apple"
            << "" << 0;
        // With repeated items, the first of each name wins whatever the order: provider=google
        // comes before provider=apple and accountID=u-1 before u-2, giving "u-1/google".
        QTest::newRow("reauth, first items count")
            << "velbrook-mac://reauth?provider=google&accountID=u-1&accountID=u-2&provider=apple" << true
            << "sessions"
            << "u-1/google"
            << "" << 0;
        // An item that is present with an empty value still counts, so the request is "/google".
        // Compare the last row, where the item has no "=" at all.
        QTest::newRow("reauth, empty account id")
            << "velbrook-mac://reauth?accountID=&provider=google" << true << "sessions"
            << "/google"
            << "" << 0;
        QTest::newRow("reauth, capitalised provider")
            << "velbrook-mac://reauth?accountID=u-1&provider=Google" << true << ""
            << "" << unidentified << 0;
        QTest::newRow("reauth, capitalised item name")
            << "velbrook-mac://reauth?AccountID=u-1&provider=google" << true << ""
            << "" << unidentified << 0;
        QTest::newRow("reauth, no provider") << "velbrook-mac://reauth?accountID=u-1" << true << ""
                                             << "" << unidentified << 0;
        QTest::newRow("reauth, no account id") << "velbrook-mac://reauth?provider=apple" << true << ""
                                               << "" << unidentified << 0;
        QTest::newRow("reauth, account id without a value")
            << "velbrook-mac://reauth?accountID&provider=apple" << true << ""
            << "" << unidentified << 0;
    }

    void handlesAppUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, activates);
        QFETCH(QString, route);
        QFETCH(QString, request);
        QFETCH(QString, error);
        QFETCH(int, passes);
        AppModelRig rig;
        // Gives the upload rows one waiting job, so a pass has something to deliver.
        putJobs(rig.store, {queuedJob(QStringLiteral("u-1"), rig.clock.now())});
        QSignalSpy activation(rig.model.get(), &AppModel::activationRequested);

        rig.router.routeRaw(url);

        QCOMPARE(activation.size(), activates ? 1 : 0);
        // The route column is a name mapped to the enum here, and an empty name means no route is
        // expected.
        const QMap<QString, AppRequestedRoute> routes{
            {QStringLiteral("sessions"), AppRequestedRoute::sessions},
            {QStringLiteral("deliveries"), AppRequestedRoute::deliveries}};
        QCOMPARE(rig.model->requestedRoute(),
                 route.isEmpty() ? std::nullopt : std::optional(routes.value(route)));
        // Builds one string from whichever request the model holds. An OAuth unlock is written
        // after a sign-in intent and would replace it, but every row expects at most one of the
        // two.
        QString made;
        if (const auto &intent = rig.model->requestedSignInIntent()) {
            made = intent->id();
        }
        if (const auto &unlock = rig.model->requestedOAuthUnlock()) {
            made = unlock->accountID + QLatin1Char('/') + rawValue(unlock->provider);
        }
        QCOMPARE(made, request);
        QCOMPARE(rig.model->errorMessage().value_or(QString()), error);
        // The pass runs after routeRaw returns, so the count is polled rather than read once.
        QTRY_COMPARE(rig.processor.passes, passes);
    }

    void routerHandsAppUrlsToTheModel()
    {
        AppModelRig rig;
        // routeRaw returns true for a URL it handed to the model.
        QVERIFY(rig.router.routeRaw(QStringLiteral("velbrook-mac://signin")));
        QCOMPARE(rig.model->requestedSignInIntent(), std::optional(SignInIntent::engineer()));
    }

    void startsPassesOnlyForWaitingJobs_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<int>("passes");

        // Statuses travel through the table as int and are cast back to UploadJobStatus when the
        // jobs are built.
        const auto s = [](UploadJobStatus status) {
            return static_cast<int>(status);
        };
        QTest::newRow("delivered and failed")
            << QList<int>{s(UploadJobStatus::delivered), s(UploadJobStatus::failed)} << 0;
        // One queued or uploading job is enough for a pass, whatever other jobs sit beside it.
        QTest::newRow("queued") << QList<int>{s(UploadJobStatus::failed), s(UploadJobStatus::queued)} << 1;
        QTest::newRow("uploading") << QList<int>{s(UploadJobStatus::uploading)} << 1;
    }

    void startsPassesOnlyForWaitingJobs()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(int, passes);
        AppModelRig rig;
        QList<UploadJob> jobs;
        for (int status : statuses) {
            jobs.append(
                queuedJob(QStringLiteral("u-1"), rig.clock.now(), static_cast<UploadJobStatus>(status)));
        }
        putJobs(rig.store, jobs);
        // A 50 ms pass keeps the first pass running while the second call is made and while
        // isProcessingUploads is read just after.
        rig.processor.duration = std::chrono::milliseconds(50);
        // The model only works from state it has read, so the jobs must be reloaded before the
        // queue is asked to process.
        runSync(rig.model->reloadState());

        rig.model->processQueueIfNeeded();
        rig.model->processQueueIfNeeded(); // a pass already runs: nothing more

        // Busy right after the calls exactly when a pass started, then idle once it ends.
        QCOMPARE(rig.model->isProcessingUploads(), passes > 0);
        QTRY_VERIFY(!rig.model->isProcessingUploads());
        QCOMPARE(rig.processor.passes, passes);
        // Notification authorization is requested once per pass, so none when nothing waits.
        QCOMPARE(rig.notifications.authorizationRequests, passes);
    }

    // The queue lock as main() takes it, and what the model then says and does. Only a lock
    // held elsewhere means another app; where the file system locks nothing, no pass runs
    // and the model says what the store says of every change there.
    void queueLockStandingDecidesPassesAndBanner_data()
    {
        QTest::addColumn<QString>("inPlace"); // what the lock file's place holds
        QTest::addColumn<int>("openError");   // the open call fails so (0: the system answers)
        QTest::addColumn<int>("flockError");  // the flock call fails so (0: the system answers)
        QTest::addColumn<QString>("banner");  // %1: the lock file as shown
        QTest::addColumn<int>("passes");

        // Messages containing %1 receive the lock file's path with the home folder shown as "~"
        // before they are compared.
        const QString another = QStringLiteral("Another Velbrook is already delivering the files queued on "
                                               "this computer, so this window won’t upload. Quit it and use "
                                               "the other one.");
        const QString folder = QStringLiteral("A folder is in the way of Velbrook’s upload lock, so this "
                                              "window won’t upload. Remove the folder “%1”, then quit "
                                              "Velbrook and open it again.");
        const QString link = QStringLiteral("A link is in the way of Velbrook’s upload lock, so this window "
                                            "won’t upload. Remove the link “%1”, then quit Velbrook and open "
                                            "it again.");
        const QString cannotOpen =
            QStringLiteral("Velbrook can’t open its upload lock “%1”, so this window "
                           "won’t upload. Make sure the file and its folder are yours and "
                           "the disk isn’t full or read-only, then quit Velbrook and open "
                           "it again.");
        QTest::newRow("held by another") << "held" << 0 << 0 << another << 0;
        QTest::newRow("folder") << "folder" << 0 << 0 << folder << 0;
        QTest::newRow("link to a file") << "file link" << 0 << 0 << link << 0;
        QTest::newRow("dangling link") << "dangling link" << 0 << 0 << link << 0;
        // Root opens a file of any mode, so the open call answers as it does a user.
        QTest::newRow("unreadable") << "unreadable" << EACCES << 0 << cannotOpen << 0;
        // Nothing is placed in the lock's spot, and only the injected open error makes the lock
        // fail.
        QTest::newRow("read-only disk") << "" << EROFS << 0 << cannotOpen << 0;
        // A flock that fails with either of these errors yields the no-locks message. That message
        // is compared as given unless it contains %1.
        QTest::newRow("no locks: ENOLCK") << "" << 0 << ENOLCK << LockFileCalls::noLocksMessage() << 0;
        QTest::newRow("no locks: EOPNOTSUPP")
            << "" << 0 << EOPNOTSUPP << LockFileCalls::noLocksMessage() << 0;
        QTest::newRow("free") << "" << 0 << 0 << "" << 1;
    }

    void queueLockStandingDecidesPassesAndBanner()
    {
        QFETCH(QString, inPlace);
        QFETCH(int, openError);
        QFETCH(int, flockError);
        QFETCH(QString, banner);
        QFETCH(int, passes);
        AppModelRig rig;
        // The lock lives beside the store's state file, in the directory that holds it.
        const QString container = QFileInfo(rig.store.stateURL().toLocalFile()).absolutePath();
        const QString lockPath = QueueRunnerLock::path(container);
        // Link targets are made in a separate folder so the test can prove afterwards that taking
        // the lock never touched them.
        const QString outside = rig.container.root() + QStringLiteral("/outside");
        QVERIFY(QDir().mkpath(outside));
        std::optional<QueueLockHolder> holder;
        if (inPlace == u"held") {
            holder.emplace(container);
            // Confirms the helper really holds the lock before this process's lock tries to take
            // it.
            QCOMPARE(holder->standing(), QByteArray("held"));
        } else if (inPlace == u"folder") {
            QVERIFY(QDir().mkpath(lockPath));
        } else if (inPlace == u"file link") {
            QFile target(outside + QStringLiteral("/lock"));
            QVERIFY(target.open(QIODevice::WriteOnly));
            QVERIFY(QFile::link(target.fileName(), lockPath));
        } else if (inPlace == u"dangling link") {
            QVERIFY(QFile::link(outside + QStringLiteral("/none"), lockPath));
        } else if (inPlace == u"unreadable") {
            QFile file(lockPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(::chmod(QFile::encodeName(lockPath).constData(), 0) == 0);
        }
        // Starts from the real system calls, or from a double whose flock fails with the given
        // errno. Then only open is swapped when an open error is wanted, leaving the other calls
        // as they are.
        LockFileCalls calls = flockError != 0 ? test::noLocks(flockError) : LockFileCalls::system();
        if (openError != 0) {
            calls.open = [openError](const char *, int, mode_t) {
                errno = openError;
                return -1;
            };
        }

        // The lock is taken once, before the model exists, and the model only receives its
        // standing.
        const QueueRunnerLock lock(container, calls);

        // The banner shows the lock file under "~".
        const QByteArray home = qgetenv("HOME");
        // QTest macros return from the function on failure, and the guard puts HOME back on that
        // path too.
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", home); });
        qputenv("HOME", QFile::encodeName(rig.container.root()));
        rebuildModel(rig, lock.standing());
        putJobs(rig.store, {queuedJob(QStringLiteral("u-1"), rig.clock.now())});
        runSync(rig.model->reloadState());
        rig.model->processQueueIfNeeded();
        QTRY_VERIFY(!rig.model->isProcessingUploads());

        QCOMPARE(rig.processor.passes, passes);
        // Replaces the rig's root prefix with "~": a root of /r and a lock path of /r/a/lock give
        // "~/a/lock", the same form the model derives from HOME set at 290.
        const QString shown = u'~' + lockPath.mid(rig.container.root().size());
        if (banner.contains(u"%1")) {
            banner = banner.arg(shown);
        }
        // The lock problem is reported through uploadsOffReason and leaves errorMessage empty.
        QCOMPARE(rig.model->uploadsOffReason(),
                 banner.isEmpty() ? std::nullopt : std::optional<QString>(banner));
        QCOMPARE(rig.model->errorMessage(), std::nullopt);
        // A link's target is never made, locked or changed.
        QVERIFY(!QFileInfo::exists(outside + QStringLiteral("/none")));
        // Only the file-link row created an entry outside, so exactly one entry proves nothing new
        // was written there.
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(),
                 inPlace == u"file link" ? 1 : 0);
    }

    // Where this window does not upload, the reason stays in view through everything that
    // clears the error slot, and a job that comes to wait (handed over, found by the poll,
    // or retried after it failed) leaves the slot's message as it is.
    void theReasonUploadsAreOffStaysAndHidesNoMessage()
    {
        AppModelRig rig;
        const QString container = QFileInfo(rig.store.stateURL().toLocalFile()).absolutePath();
        // A folder in the lock's place makes this lock's standing folderInTheWay.
        QVERIFY(QDir().mkpath(QueueRunnerLock::path(container)));
        const QueueRunnerLock lock(container);
        rebuildModel(rig, lock.standing());
        const QString email = QStringLiteral("ada@example.com");
        rig.addEngineerUser(email, 11);
        // Prepends, so the newest job sits at the front of the store's list.
        const auto jobArrives = [&](const QString &accountID) {
            rig.store.mutate(
                [&](CompanionState &state) { state.jobs.prepend(queuedJob(accountID, rig.clock.now())); });
        };
        // The first reload seen may have read the store before the job arrived. The second one
        // started after that, so it read the job.
        const auto pollsPass = [&] {
            QSignalSpy reloads(rig.model.get(), &AppModel::stateReloaded);
            QTRY_VERIFY(reloads.size() >= 2);
        };
        jobArrives(QStringLiteral("u-1"));

        runSync(rig.model->start());
        const std::optional<QString> reason = rig.model->uploadsOffReason();
        QVERIFY(reason &&
                reason->startsWith(QStringLiteral("A folder is in the way of Velbrook’s upload lock")));
        // The lock problem fills only the reason, never the error slot.
        QCOMPARE(rig.model->errorMessage(), std::nullopt);

        QVERIFY(!runSync(rig.model->signIn(email, QStringLiteral("mistyped"), SignInIntent::engineer())));
        const std::optional<QString> signInError = rig.model->errorMessage();
        // A failed sign-in fills the error slot with its own message while the reason stays
        // separate.
        QVERIFY(signInError && signInError != reason);
        // Handed over by the share tool, then found by the poll alone.
        jobArrives(QStringLiteral("u-1"));
        QVERIFY(rig.router.routeRaw(QStringLiteral("velbrook-mac://upload")));
        pollsPass();
        jobArrives(QStringLiteral("u-1"));
        pollsPass();
        // Neither an upload URL nor a poll that finds a new waiting job clears or replaces the
        // sign-in error.
        QCOMPARE(rig.model->errorMessage(), signInError);
        QCOMPARE(rig.model->uploadsOffReason(), reason);

        QVERIFY(runSync(rig.model->signIn(email, rig.password, SignInIntent::engineer())));
        // A successful sign-in clears the error slot but not the reason.
        QCOMPARE(rig.model->errorMessage(), std::nullopt);
        QCOMPARE(rig.model->uploadsOffReason(), reason);

        // Failed by the app that uploads, then retried here: it waits again, and says nothing.
        const QString accountID = rig.model->selectedAccount()->id;
        jobArrives(accountID);
        // Fails the newest job the way the uploading app would, including a message on the job
        // itself.
        rig.store.mutate([](CompanionState &state) {
            UploadJob &job = state.jobs.first();
            job.status = UploadJobStatus::failed;
            job.errorMessage = QStringLiteral("The upload could not be completed.");
        });
        runSync(rig.model->reloadState());
        const QUuid failed = rig.model->selectedAccountJobs().constFirst().id;
        // The retry makes the job queued again, but no pass follows because this window does not
        // hold the lock.
        runSync(rig.model->retryJob(failed));
        QCOMPARE(rig.model->selectedAccountJobs().constFirst().status, UploadJobStatus::queued);
        pollsPass();
        // The failed job's own message never reaches the model's error slot, even after the retry.
        QCOMPARE(rig.model->errorMessage(), std::nullopt);
        QCOMPARE(rig.model->uploadsOffReason(), reason);
        QCOMPARE(rig.processor.passes, 0);
    }

    // A window that another process kept from uploading takes the lock over on the poll
    // once that process has ended: the notice goes and what waits is delivered here. A
    // folder in the lock's place is the user's to remove: that notice stays.
    void aWindowTakesTheUploadsOverOnceTheOtherLetsGo()
    {
        AppModelRig rig;
        const QString container = QFileInfo(rig.store.stateURL().toLocalFile()).absolutePath();
        QueueLockHolder holder(container);
        QCOMPARE(holder.standing(), QByteArray("held"));
        // Shared so the retake lambda owns the lock and keeps it alive, and open, for as long as
        // the model's options hold a copy.
        const auto lock = std::make_shared<QueueRunnerLock>(container);
        QCOMPARE(lock->standing(), QueueRunnerLock::Standing::heldElsewhere);
        AppModel::Options options = AppModelRig::fastOptions();
        options.clock = &rig.clock;
        options.queueRunner = lock->standing();
        // The model calls this on its polls to try the lock again, and uses the standing it
        // returns.
        options.retakeQueueRunner = [lock] {
            return lock->tryAgain();
        };
        rig.model = std::make_unique<AppModel>(rig.store, *rig.client, rig.processor, *rig.webSession,
                                               rig.notifications, options);
        // Each pass marks all waiting jobs delivered, so the check at 406 can see work done by the
        // pass that followed the takeover.
        rig.processor.atStart = [&](int) {
            deliverWaitingJobs(rig.store);
        };
        putJobs(rig.store, {queuedJob(QStringLiteral("u-1"), rig.clock.now())});

        runSync(rig.model->start());
        QSignalSpy reloads(rig.model.get(), &AppModel::stateReloaded);
        // Two polls while the lock is held elsewhere keep the notice up and start no pass.
        QTRY_VERIFY(reloads.size() >= 2);
        QVERIFY(rig.model->uploadsOffReason()->startsWith(QStringLiteral("Another Velbrook")));
        QCOMPARE(rig.processor.passes, 0);

        // Once the helper lets go, the next poll's tryAgain takes the lock: the notice clears and
        // the waiting job starts one pass.
        QVERIFY(holder.letGo());
        QTRY_COMPARE(rig.model->uploadsOffReason(), std::nullopt);
        QTRY_COMPARE(rig.processor.passes, 1);
        QCOMPARE(rig.store.loadState().jobs.constFirst().status, UploadJobStatus::delivered);
        QCOMPARE(lock->standing(), QueueRunnerLock::Standing::held);
        // flock treats each open of the file on its own, so a fresh lock object in this same
        // process still finds the file held elsewhere.
        QCOMPARE(QueueRunnerLock(container).standing(), QueueRunnerLock::Standing::heldElsewhere);

        // What sits in the lock's place is never tried again.
        const QString other = rig.container.root() + QStringLiteral("/other");
        QVERIFY(QDir().mkpath(QueueRunnerLock::path(other)));
        QueueRunnerLock blocked(other);
        QCOMPARE(blocked.standing(), QueueRunnerLock::Standing::folderInTheWay);
        QVERIFY(QDir().rmdir(QueueRunnerLock::path(other)));
        // After the folder is removed, tryAgain still reports folderInTheWay and creates nothing
        // at the path, as the next check shows.
        QCOMPARE(blocked.tryAgain(), QueueRunnerLock::Standing::folderInTheWay);
        QVERIFY(!QFileInfo::exists(QueueRunnerLock::path(other)));
    }

    // The window that runs the queue delivers what comes to wait with no hand-off to it,
    // found by its poll: a job the share tool queued, a failed one another window retried.
    // A job a pass left waiting starts no pass by itself, however many polls go by.
    void thePollStartsAPassOnlyForWhatComesToWait()
    {
        AppModelRig rig;
        putJobs(rig.store, {queuedJob(QStringLiteral("u-1"), rig.clock.now())});
        // Waits until no pass runs, then for five reloads, enough polls for a pass that was
        // wrongly started to show up.
        const auto pollsGoBy = [&] {
            QTRY_VERIFY(!rig.model->isProcessingUploads());
            QSignalSpy reloads(rig.model.get(), &AppModel::stateReloaded);
            QTRY_VERIFY(reloads.size() >= 5);
        };

        // The scripted passes leave every job waiting.
        runSync(rig.model->start());
        pollsGoBy();
        // Start reads the one queued job and runs one pass, which leaves that job waiting.
        QCOMPARE(rig.processor.passes, 1);

        rig.store.mutate([&](CompanionState &state) {
            // Dated one second later, so the job is new rather than the one the first pass left.
            state.jobs.prepend(queuedJob(QStringLiteral("u-1"), rig.clock.now().addSecs(1)));
        });
        // Read first by the window for an action of its own, then by the poll.
        runSync(rig.model->reloadState());
        // Whether the window's own reload or a poll sees the new job first, it starts exactly one
        // pass.
        QTRY_COMPARE(rig.processor.passes, 2);
        pollsGoBy();
        QCOMPARE(rig.processor.passes, 2);

        // Failed by a pass of this window, then retried in another.
        const QUuid failed = rig.store.loadState().jobs.constFirst().id;
        // Failing a job starts no pass.
        rig.store.mutate([](CompanionState &state) { state.jobs.first().status = UploadJobStatus::failed; });
        pollsGoBy();
        QCOMPARE(rig.processor.passes, 2);
        // Retrying through the store, as another window would, makes the job wait again, and the
        // next poll starts a pass for it.
        rig.store.retryJob(failed);
        QTRY_COMPARE(rig.processor.passes, 3);
        pollsGoBy();
        QCOMPARE(rig.processor.passes, 3);
    }

    // A job that comes to wait while a pass runs, and is missed by it, gets exactly one more
    // pass: one queued meanwhile, or one this pass failed and another window retried, also
    // before this window read the failure. A job that the second pass leaves waiting starts
    // none by itself.
    void chainsExactlyOneMorePass_data()
    {
        QTest::addColumn<bool>("retried");
        QTest::newRow("queued meanwhile") << false;
        QTest::newRow("failed by this pass, retried elsewhere at once") << true;
    }

    void chainsExactlyOneMorePass()
    {
        QFETCH(bool, retried);
        AppModelRig rig;
        const UploadJob first = queuedJob(QStringLiteral("u-1"), rig.clock.now());
        putJobs(rig.store, {first});
        runSync(rig.model->reloadState());
        rig.processor.duration = std::chrono::milliseconds(60);
        const UploadJob late = queuedJob(QStringLiteral("u-1"), rig.clock.now().addSecs(1));
        // In the queued-meanwhile row, pass 1 delivers what was waiting and then adds a job while
        // it still runs, so that pass misses the new job.
        rig.processor.atStart = [&](int pass) {
            if (pass == 1 && !retried) {
                deliverWaitingJobs(rig.store);
                rig.store.mutate([&](CompanionState &state) { state.jobs.prepend(late); });
            }
        };
        QStringList log;
        // In the retried row, the end of pass 1 fails the first job and retries it at once. The
        // model never reads the failure, only a job that is waiting again.
        rig.processor.atEnd = [&](int pass) {
            if (pass == 1 && retried) {
                // Failed as the processor fails it, and retried by another window before
                // this one read the state again.
                rig.store.mutate(
                    [](CompanionState &state) { state.jobs.first().status = UploadJobStatus::failed; });
                // A second SharedStore on the same container stands for another window's store.
                SharedStore(rig.container.containerPath()).retryJob(first.id);
            }
            log.append(QStringLiteral("end %1").arg(pass));
        };
        // The log records reloads, busy and idle changes and pass ends in the order they happen.
        connect(rig.model.get(), &AppModel::stateReloaded, this,
                [&] { log.append(QStringLiteral("reload")); });
        connect(rig.model.get(), &AppModel::isProcessingUploadsChanged, this, [&] {
            log.append(rig.model->isProcessingUploads() ? QStringLiteral("busy") : QStringLiteral("idle"));
        });

        // A single request: the second pass must come from chaining, not from another call.
        rig.model->processQueueIfNeeded();
        QTRY_COMPARE(rig.processor.passes, 2);
        QTRY_VERIFY(!rig.model->isProcessingUploads());
        // Gives any third pass or late reload time to show before the counts are checked.
        QTest::qWait(100);

        QCOMPARE(rig.processor.passes, 2);
        // The chained pass follows the first one and does not cancel it.
        QCOMPARE(rig.processor.cancelled, 0);
        QVERIFY(log.count(QStringLiteral("reload")) > 4); // the refresh loop ran meanwhile
        // After each pass: one final reload, then idle; no refresh lands after it.
        for (const QString &end : {QStringLiteral("end 1"), QStringLiteral("end 2")}) {
            const qsizetype at = log.indexOf(end);
            QVERIFY(at >= 0);
            QCOMPARE(log.mid(at + 1, 2), (QStringList{QStringLiteral("reload"), QStringLiteral("idle")}));
        }
        // Nothing follows the final reload and idle after pass 2.
        QCOMPARE(log.mid(log.indexOf(QStringLiteral("end 2")) + 1),
                 (QStringList{QStringLiteral("reload"), QStringLiteral("idle")}));
    }
};

// QTEST_MAIN supplies main() and runs the slots. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestAppModelUploads)
#include "TestAppModelUploads.moc"

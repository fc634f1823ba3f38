#include "app/session_files/RecordingPreviewEngine.h"
#include "app/session_files/model/SessionFileBrowser.h"
#include "app/session_files/model/VelbrookClientSessionFiles.h"
#include "app/session_files/views/SessionFileRow.h"
#include "app/session_files/views/SessionFilesView.h"
#include "share_extension/ShareCommandLine.h"
#include "share_extension/ShareViewModel.h"
#include "support/AppModelRig.h"
#include "support/MakeTone.h"
#include "support/PrivateBus.h"
#include "support/StoredJobs.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velbrook;
using namespace velbrook::test;

namespace {

const QString email = QStringLiteral("ada@example.com");

QStringList rowNames(const SessionFilesView &view)
{
    QStringList names;
    for (const SessionFileRow *row : view.findChildren<SessionFileRow *>()) {
        names << row->file().name;
    }
    return names;
}

} // namespace

// One delivery's whole road inside one process, on the real store, keyring and the service
// doubles: the share tool's model queues a wav and hands over, the app routes the hand-off
// to its real upload processor, and the session's files screen shows the delivered file.
// The share side has a store and a client of its own, as the share tool does.
class TestDeliveryInProcess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!onPrivateBus()) {
            QFAIL(privateBusMissing);
        }
    }

    void aSharedWavReachesTheSessionsFilesScreen()
    {
        AppModelRig app(AppModelRig::fastOptions(), true);
        const QString user = app.addEngineerUser(email, 11);
        constexpr qint64 booking = 511;
        // An earlier delivery of the same account: the new job must go in front of it.
        UploadJob earlier = queuedJob(user, app.clock.now().addSecs(-600), UploadJobStatus::delivered);
        earlier.bookingID = booking;
        app.store.mutate([&](CompanionState &state) { state.jobs.prepend(earlier); });
        runSync(app.model->start());
        QVERIFY(runSync(app.model->signIn(email, app.password, SignInIntent::engineer())));

        SharedStore shareStore(app.container.containerPath(), app.clock);
        KeychainVault shareVault(KeychainVault::Process::shareTool);
        QNetworkAccessManager shareNetwork;
        VelbrookClient shareClient(app.service.baseUrl(), shareNetwork, shareVault, shareStore, app.clock);
        QTemporaryDir userFiles;
        const QString wavPath = userFiles.filePath(QStringLiteral("Final Take.wav"));
        const QByteArray wav = makeTone(440, 1.5);
        {
            QFile file(wavPath);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size());
        }
        QList<QUrl> handOffs;
        int finished = 0;
        ShareViewModel share(
            ShareCommandLine::items({QFile::encodeName(wavPath)}), shareStore, shareClient,
            [&handOffs](QUrl url) {
                handOffs.append(url);
                return appOpened();
            },
            [&finished] { ++finished; }, [](std::exception_ptr) { QFAIL("the share was cancelled"); },
            app.clock);

        // 1. The share tool: one account, its session, send.
        runSync(share.start());
        QCOMPARE(share.phase(), ShareViewModel::Phase::chooseSession);
        std::optional<EligibleSession> session;
        for (const EligibleSession &listed : share.sessions()) {
            if (listed.id == booking) {
                session = listed;
            }
        }
        QVERIFY(session);
        share.selectSession(*session);
        runSync(share.queueDelivery());
        QCOMPARE(finished, 1);
        QVERIFY(share.queuedJobID());
        const QString jobID = JSONValue::uuidText(*share.queuedJobID());
        QCOMPARE(handOffs, QList<QUrl>{QUrl(QStringLiteral("velbrook-mac://upload?id=") + jobID)});
        const CompanionState queued = app.store.loadState();
        QCOMPARE(queued.jobs.size(), 2);
        QCOMPARE(queued.jobs.constFirst().id, *share.queuedJobID());
        QCOMPARE(queued.jobs.constFirst().status, UploadJobStatus::queued);
        const QString staged = app.store.queueRootURL().toLocalFile() + u'/' +
                               queued.jobs.constFirst().files.constFirst().stagedRelativePath;
        QVERIFY(QFile::exists(staged));

        // The booking's files screen is open before the delivery, and empty.
        VelbrookClientSessionFiles sessionFiles(*app.client);
        SessionFilesView::Services services{sessionFiles, sessionFiles, sessionFiles,
                                            sessionFiles, app.browser,  app.browser};
        services.clock = &app.clock;
        services.makeEngine = [] {
            return std::make_unique<RecordingPreviewEngine>();
        };
        SessionFilesView view(*app.model, SessionFilesDestination{user, booking}, {}, services);
        const auto loads = [&app] {
            return app.service.requests("GET", QStringLiteral("/api/mac/sessions/511/files")).size();
        };
        QTRY_VERIFY(view.browser().response() && !view.browser().isLoading());
        QVERIFY(rowNames(view).isEmpty());
        QCOMPARE(loads(), 1);

        // 2. The hand-off reaches the app as the hand-off socket passes it on.
        QVERIFY(app.router.routeRaw(handOffs.constFirst().toString(QUrl::FullyEncoded)));
        QCOMPARE(app.model->requestedRoute(), std::optional(AppRequestedRoute::deliveries));
        QTRY_VERIFY_WITH_TIMEOUT(!app.model->isProcessingUploads(), 20000);

        // 3. Delivered, the bytes intact on the storage, the staged copy gone.
        const UploadJob delivered = app.store.loadState().jobs.constFirst();
        QCOMPARE(delivered.id, *share.queuedJobID());
        QCOMPARE(delivered.errorMessage, std::nullopt);
        QCOMPARE(delivered.status, UploadJobStatus::delivered);
        QCOMPARE(delivered.files.constFirst().status, QueuedFileStatus::delivered);
        const auto prepared = app.service.preparedUploads();
        QCOMPARE(prepared.size(), 1);
        QVERIFY(prepared.constFirst().confirmed);
        QCOMPARE(app.storage.storedObject(doubles::FakeVelbrookService::bucket, prepared.constFirst().path),
                 wav);
        QVERIFY(!QFile::exists(staged));

        // 4. The user is told.
        QVERIFY(app.notifications.posted.contains(RecordingNotifications::Posted{
            QStringLiteral("Files delivered to Artist of Ada"),
            QStringLiteral("The files are now available in the selected Velbrook session.")}));

        // 5. The screen reloads by itself once the file is delivered, and lists it.
        QTRY_COMPARE(rowNames(view), QStringList{QStringLiteral("Final Take.wav")});
        QCOMPARE(loads(), 2);
    }
};

QTEST_MAIN(TestDeliveryInProcess)
#include "TestDeliveryInProcess.moc"

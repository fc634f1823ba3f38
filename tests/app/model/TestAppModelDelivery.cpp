/*
 * Runs one upload through the whole app model and checks what each double ends up with. The test
 * completes a TOTP second factor, then stages a little over three megabytes for the Engineer's
 * first session and hands the job over through the router's upload address. It then waits up to 20
 * s for processing to stop before checking the shown job, the prepared upload, the notification
 * and the staged copy.
 */
#include "support/AppModelRig.h"
#include "support/PrivateBus.h"

#include <QTest>

using namespace velbrook;
using namespace velbrook::test;

// One delivery from end to end: the app starts, an Engineer signs in with a second
// factor, the share tool queues a job and opens the upload address, and the pass
// delivers it to the doubles.
class TestAppModelDelivery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
    }

    void deliversAJobHandedOverByTheShareTool()
    {
        AppModelRig rig(AppModelRig::fastOptions(), true);
        const QString user = rig.addEngineerUser(QStringLiteral("a@example.com"), 11);
        const QString factor = rig.auth.addTotpFactor(user);
        runSync(rig.model->start());

        QVERIFY(!runSync(
            rig.model->signIn(QStringLiteral("a@example.com"), rig.password, SignInIntent::engineer())));
        QVERIFY(rig.model->requiresMfa());
        QVERIFY(runSync(rig.model->verifyMfa(rig.auth.totpCode(factor))));
        QCOMPARE(rig.model->sessions().size(), 1);
        const qint64 booking = rig.model->sessions().constFirst().id;

        // 3 MiB plus 17 bytes is odd, so the size is no multiple of any power-of-two chunk; the
        // pattern i*31 mod 251 changes from byte to byte.
        QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            bytes[i] = char(i * 31 % 251);
        }
        const UploadJob job = rig.stageJob(user, booking, bytes);
        QVERIFY(
            rig.router.routeRaw(QStringLiteral("velbrook-mac://upload?id=") + JSONValue::uuidText(job.id)));
        // Routing the upload address both switches the view to deliveries and starts processing
        // straight away.
        QCOMPARE(rig.model->requestedRoute(), std::optional(AppRequestedRoute::deliveries));
        QVERIFY(rig.model->isProcessingUploads());

        // Processing runs asynchronously; when the flag drops, the job must already be delivered
        // with full progress and no error.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.model->isProcessingUploads(), 20000);
        const QList<UploadJob> shown = rig.model->selectedAccountJobs();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.constFirst().errorMessage, std::nullopt);
        QCOMPARE(shown.constFirst().status, UploadJobStatus::delivered);
        QCOMPARE(shown.constFirst().overallProgress(), 1.0);
        // The service double saw exactly one prepared upload, confirmed, with the staged byte
        // count.
        const auto prepared = rig.service.preparedUploads();
        QCOMPARE(prepared.size(), 1);
        QVERIFY(prepared.constFirst().confirmed);
        QCOMPARE(prepared.constFirst().fileSize, bytes.size());
        QCOMPARE(rig.notifications.posted.constLast(),
                 (RecordingNotifications::Posted{
                     QStringLiteral("Files delivered to Artist"),
                     QStringLiteral("The files are now available in the selected Velbrook session.")}));
        // Notification permission was requested exactly once across the run.
        QCOMPARE(rig.notifications.authorizationRequests, 1);
        // After delivery, the staged copy under the queue root is gone.
        QVERIFY(!QFile::exists(rig.store.queueRootURL().toLocalFile() + u'/' +
                               job.files.constFirst().stagedRelativePath));
    }
};

QTEST_MAIN(TestAppModelDelivery)
#include "TestAppModelDelivery.moc"

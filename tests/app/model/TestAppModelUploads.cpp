#include "support/AppModelRig.h"
#include "support/PrivateBus.h"

#include <QSignalSpy>
#include <QTest>

using namespace velbrook;
using namespace velbrook::test;

namespace {
void putJobs(SharedStore &store, const QList<UploadJob> &jobs)
{
    store.mutate([&](CompanionState &state) { state.jobs = jobs; });
}

// Plays the processor: every job waiting when it looks is delivered.
void deliverWaitingJobs(SharedStore &store)
{
    store.mutate([](CompanionState &state) {
        for (UploadJob &job : state.jobs) {
            if (job.status == UploadJobStatus::queued || job.status == UploadJobStatus::uploading) {
                job.status = UploadJobStatus::delivered;
            }
        }
    });
}
} // namespace

class TestAppModelUploads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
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
        QTest::addColumn<int>("passes");

        const QString unidentified = QStringLiteral("Velbrook could not identify the account to unlock.");
        QTest::newRow("other scheme") << "https://signin" << false << ""
                                      << ""
                                      << "" << 0;
        QTest::newRow("no scheme") << "signin" << false << ""
                                   << ""
                                   << "" << 0;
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
        QTest::newRow("signin, capitalised") << "velbrook-mac://SignIn" << true << "sessions"
                                             << ""
                                             << "" << 0;
        QTest::newRow("upload, capitalised") << "velbrook-mac://UPLOAD?id=x" << true << "sessions"
                                             << ""
                                             << "" << 0;
        QTest::newRow("sign-in callback, no sign-in open")
            << "velbrook-mac://oauth/callback?code=c&auth_state=s" << true << "sessions"
            << ""
            << "" << 0;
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
        QTest::newRow("reauth, first items count")
            << "velbrook-mac://reauth?provider=google&accountID=u-1&accountID=u-2&provider=apple" << true
            << "sessions"
            << "u-1/google"
            << "" << 0;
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
        putJobs(rig.store, {queuedJob(QStringLiteral("u-1"), rig.clock.now())});
        QSignalSpy activation(rig.model.get(), &AppModel::activationRequested);

        rig.router.routeRaw(url);

        QCOMPARE(activation.size(), activates ? 1 : 0);
        const QMap<QString, AppRequestedRoute> routes{
            {QStringLiteral("sessions"), AppRequestedRoute::sessions},
            {QStringLiteral("deliveries"), AppRequestedRoute::deliveries}};
        QCOMPARE(rig.model->requestedRoute(),
                 route.isEmpty() ? std::nullopt : std::optional(routes.value(route)));
        QString made;
        if (const auto &intent = rig.model->requestedSignInIntent()) {
            made = intent->id();
        }
        if (const auto &unlock = rig.model->requestedOAuthUnlock()) {
            made = unlock->accountID + QLatin1Char('/') + rawValue(unlock->provider);
        }
        QCOMPARE(made, request);
        QCOMPARE(rig.model->errorMessage().value_or(QString()), error);
        QTRY_COMPARE(rig.processor.passes, passes);
    }

    void routerHandsAppUrlsToTheModel()
    {
        AppModelRig rig;
        QVERIFY(rig.router.routeRaw(QStringLiteral("velbrook-mac://signin")));
        QCOMPARE(rig.model->requestedSignInIntent(), std::optional(SignInIntent::engineer()));
    }

    void startsPassesOnlyForWaitingJobs_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<int>("passes");

        const auto s = [](UploadJobStatus status) {
            return static_cast<int>(status);
        };
        QTest::newRow("delivered and failed")
            << QList<int>{s(UploadJobStatus::delivered), s(UploadJobStatus::failed)} << 0;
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
        rig.processor.duration = std::chrono::milliseconds(50);
        runSync(rig.model->reloadState());

        rig.model->processQueueIfNeeded();
        rig.model->processQueueIfNeeded(); // a pass already runs: nothing more

        QCOMPARE(rig.model->isProcessingUploads(), passes > 0);
        QTRY_VERIFY(!rig.model->isProcessingUploads());
        QCOMPARE(rig.processor.passes, passes);
        QCOMPARE(rig.notifications.authorizationRequests, passes);
    }

    // A job queued while a pass runs, and missed by it, gets exactly one more pass; a job
    // that the second pass leaves waiting starts none by itself.
    void chainsExactlyOneMorePass()
    {
        AppModelRig rig;
        putJobs(rig.store, {queuedJob(QStringLiteral("u-1"), rig.clock.now())});
        runSync(rig.model->reloadState());
        rig.processor.duration = std::chrono::milliseconds(60);
        const UploadJob late = queuedJob(QStringLiteral("u-1"), rig.clock.now().addSecs(1));
        rig.processor.atStart = [&](int pass) {
            if (pass == 1) {
                deliverWaitingJobs(rig.store);
                rig.store.mutate([&](CompanionState &state) { state.jobs.prepend(late); });
            }
        };
        QStringList log;
        rig.processor.atEnd = [&](int pass) {
            log.append(QStringLiteral("end %1").arg(pass));
        };
        connect(rig.model.get(), &AppModel::stateReloaded, this,
                [&] { log.append(QStringLiteral("reload")); });
        connect(rig.model.get(), &AppModel::isProcessingUploadsChanged, this, [&] {
            log.append(rig.model->isProcessingUploads() ? QStringLiteral("busy") : QStringLiteral("idle"));
        });

        rig.model->processQueueIfNeeded();
        QTRY_COMPARE(rig.processor.passes, 2);
        QTRY_VERIFY(!rig.model->isProcessingUploads());
        QTest::qWait(100);

        QCOMPARE(rig.processor.passes, 2);
        QCOMPARE(rig.processor.cancelled, 0);
        QVERIFY(log.count(QStringLiteral("reload")) > 4); // the refresh loop ran meanwhile
        // After each pass: one final reload, then idle; no refresh lands after it.
        for (const QString &end : {QStringLiteral("end 1"), QStringLiteral("end 2")}) {
            const qsizetype at = log.indexOf(end);
            QVERIFY(at >= 0);
            QCOMPARE(log.mid(at + 1, 2), (QStringList{QStringLiteral("reload"), QStringLiteral("idle")}));
        }
        QCOMPARE(log.mid(log.indexOf(QStringLiteral("end 2")) + 1),
                 (QStringList{QStringLiteral("reload"), QStringLiteral("idle")}));
    }
};

QTEST_MAIN(TestAppModelUploads)
#include "TestAppModelUploads.moc"

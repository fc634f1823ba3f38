/*
 * Tests what happens when the share flow hands work to the containing app: a queued job whose app
 * does not open, overlapping hand-offs, a failed sign-in hand-off, closing before queuing, and
 * reauthentication URLs that must survive encoding. The rig records hand-off URLs, finishes and
 * cancellations, while appOpens and holdHandOff steer the fake app. Each test checks whether a
 * finish or a cancel was reported and whether the jobs and private copies remain.
 */
#include "ShareRig.h"

#include "platform/AppUrl.h"
#include "share_extension/ShareStrings.h"
#include "support/AppModelRig.h"
#include "support/PrivateBus.h"

#include <QTest>

using namespace velbrook;
using namespace velbrook::test;

using Phase = ShareViewModel::Phase;

namespace {
const QString email = QStringLiteral("ada@example.com");

bool isCancellation(const std::exception_ptr &error)
{
    try {
        // The stored error is rethrown to test its type; any other type counts as not a
        // cancellation.
        std::rethrow_exception(error);
    } catch (const CancellationError &) {
        return true;
    } catch (...) {
        return false;
    }
}
} // namespace

class TestShareHandOff : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
    }

    void anAppThatDoesNotOpenLeavesTheJobQueued()
    {
        ShareRig rig;
        rig.signedInEngineer(email, 11, false);
        rig.appOpens = false;
        rig.share({4});
        rig.startAndChooseTheSession();

        runSync(rig.model->queueDelivery());

        QCOMPARE(rig.model->phase(), Phase::queued);
        QCOMPARE(rig.model->errorMessage(), std::optional(ShareStrings::savedInQueue()));
        QCOMPARE(rig.store.loadState().jobs.size(), 1);
        QVERIFY(!QFileInfo::exists(rig.shareFolder()));
        // Without an opened app the job stays queued and the extension does not finish, leaving
        // the user to open it again or close.
        QCOMPARE(rig.finished, 0);

        runSync(rig.model->openQueuedJob());
        QCOMPARE(rig.handOffs.size(), 2);
        // Opening the queued job again sends the same URL a second time.
        QCOMPARE(rig.handOffs[1], rig.handOffs[0]);
        QCOMPARE(rig.model->phase(), Phase::queued);

        rig.model->close();
        // The second close does nothing more: one finish, no cancellation, and the job still
        // stored.
        rig.model->close();
        QCOMPARE(rig.finished, 1);
        QVERIFY(rig.cancellations.isEmpty());
        QCOMPARE(rig.store.loadState().jobs.size(), 1);
    }

    void oneHandOffAtATime()
    {
        ShareRig rig;
        rig.holdHandOff = true;
        rig.share({4});
        runSync(rig.model->start());
        QCOMPARE(rig.model->phase(), Phase::needsAppSetup);

        auto first = rig.model->openAppSetup();
        QVERIFY(rig.model->isOpeningApp());
        // While the first hand-off is held, a second call returns without making another.
        runSync(rig.model->openAppSetup());
        QCOMPARE(rig.handOffs.size(), 1);
        rig.holdHandOff = false;
        runSync(std::move(first));

        QCOMPARE(rig.handOffs, QList<QUrl>{QUrl(QStringLiteral("velbrook-mac://signin"))});
        QCOMPARE(rig.finished, 1);
        QVERIFY(!rig.model->isOpeningApp());
        // The user shares the files again once signed in.
        QVERIFY(!QFileInfo::exists(rig.shareFolder()));
        QVERIFY(rig.store.loadState().jobs.isEmpty());
    }

    void anAppThatDoesNotOpenForSignInSaysSo()
    {
        ShareRig rig;
        rig.appOpens = false;
        rig.share({4});
        runSync(rig.model->start());

        runSync(rig.model->openAppSetup());

        QCOMPARE(rig.model->phase(), Phase::needsAppSetup);
        QCOMPARE(rig.model->errorMessage(), std::optional(ShareStrings::appCouldNotOpen()));
        // The private copy stays, so setup can be tried again after the failure.
        QVERIFY(QFileInfo::exists(rig.model->files().constFirst().url.toLocalFile()));
        QCOMPARE(rig.finished, 0);
        QVERIFY(!rig.model->isOpeningApp());
    }

    void closingBeforeQueuingCancels()
    {
        ShareRig rig;
        rig.signedInEngineer(email, 11, false);
        rig.share({4});
        rig.startAndChooseTheSession();
        QVERIFY(QFileInfo::exists(rig.shareFolder()));

        // Closing before any job exists reports one cancellation, not a finish, and removes the
        // copies.
        rig.model->close();

        QCOMPARE(rig.cancellations.size(), 1);
        QVERIFY(isCancellation(rig.cancellations.constFirst()));
        QCOMPARE(rig.finished, 0);
        QVERIFY(!QFileInfo::exists(rig.shareFolder()));
        QVERIFY(rig.store.loadState().jobs.isEmpty());

        // A hand-off that ends after the cancel does not turn it into a completion.
        runSync(rig.model->openAppSetup());
        rig.model->close();
        QCOMPARE(rig.finished, 0);
        QCOMPARE(rig.cancellations.size(), 1);
    }

    void reauthenticationReachesTheAppUnchanged_data()
    {
        QTest::addColumn<OAuthProvider>("provider");
        QTest::newRow("google") << OAuthProvider::google;
        QTest::newRow("apple") << OAuthProvider::apple;
    }

    void reauthenticationReachesTheAppUnchanged()
    {
        QFETCH(OAuthProvider, provider);
        // An id with spaces and URL-reserved characters shows that it comes through encoding and
        // parsing unchanged.
        const QString id = QStringLiteral("a b&c=d+e#f");
        ShareRig rig;
        rig.storeAccount(id, true, true);
        rig.share({4});
        runSync(rig.model->start());
        QCOMPARE(rig.model->phase(), Phase::unlockAccount);

        runSync(rig.model->openReauthentication(provider));

        QCOMPARE(rig.handOffs.size(), 1);
        QCOMPARE(rig.finished, 1);
        // As the launcher passes it, then as the app reads its argument.
        const QString argument = rig.handOffs.constFirst().toString(QUrl::FullyEncoded);
        // The plus sign is percent-encoded, so it cannot be read back as a space.
        QVERIFY(argument.contains(QStringLiteral("%2B")));
        const std::optional<AppUrl> read = AppUrl::parse(argument);
        QVERIFY(read.has_value());
        AppModelRig app;
        app.model->handleOpenURL(*read);
        QCOMPARE(app.model->requestedOAuthUnlock(), std::optional(OAuthUnlockRequest{id, provider}));
    }
};

QTEST_GUILESS_MAIN(TestShareHandOff)
#include "TestShareHandOff.moc"

#include "client/MacSessionExpired.h"
#include "client/VelbrookClient.h"
#include "foundation/base/VelbrookConfiguration.h"
#include "foundation/keychain/KeychainVault.h"
#include "foundation/store/SharedStore.h"
#include "support/DevServerProcess.h"
#include "support/PrivateBus.h"
#include "support/RunSync.h"
#include "support/TemporaryContainer.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace velbrook;
using namespace velbrook::test;

namespace {

const QString password = QStringLiteral("velbrook-demo");
const QString engineerEmail = QStringLiteral("engineer@velbrook.test");
const QString ownerEmail = QStringLiteral("owner@velbrook.test");

MacAuthenticationContext engineerSignIn()
{
    MacAuthenticationContext context;
    context.requiresEngineerProfile = true;
    return context;
}

MacAuthenticationContext ownerSignIn()
{
    MacAuthenticationContext context;
    context.requiresOwnedStudio = true;
    return context;
}

} // namespace

// The demo keeps its container from one run to the next while the development server starts
// afresh each time: what one run saved (accounts, tokens, the enrolled Studio) must still
// belong to the same people in the next.
class TestDemoRestart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!onPrivateBus()) {
            QFAIL(privateBusMissing);
        }
    }

    void aSecondRunTakesBackWhatTheFirstSaved()
    {
        TemporaryContainer container;
        KeychainVault vault(KeychainVault::Process::app);
        QNetworkAccessManager network;
        StoredAccount engineer;
        StoredAccount owner;
        qint64 studioID = 0;
        {
            DevServerProcess first(QStringLiteral(VELBROOK_DEVSERVER), container.infoFilePath());
            QVERIFY2(first.waitUntilReady(), first.output().constData());
            SharedStore store(container.containerPath());
            VelbrookClient client(VelbrookConfiguration::apiBaseURL(), network, vault, store);
            engineer = runSync(client.signIn(engineerEmail, password, engineerSignIn()));
            owner = runSync(client.signIn(ownerEmail, password, ownerSignIn()));
            QCOMPARE(owner.ownedStudios.size(), 1);
            studioID = owner.ownedStudios.constFirst().id;
            const StudioRosterResponse roster = runSync(client.studioRoster(owner.id, studioID));
            store.enrollStudio(EnrolledStudio{roster.studio, owner.id, roster.engineers,
                                              QDateTime::currentDateTimeUtc()});
        }

        DevServerProcess second(QStringLiteral(VELBROOK_DEVSERVER), container.infoFilePath());
        QVERIFY2(second.waitUntilReady(), second.output().constData());
        SharedStore store(container.containerPath());
        VelbrookClient client(VelbrookConfiguration::apiBaseURL(), network, vault, store);

        // The new server never issued the saved token: the account is asked to sign in
        // again, never told it belongs to someone else.
        QVERIFY_THROWS_EXCEPTION(MacSessionExpired, runSync(client.sessions(engineer, false)));
        QCOMPARE(runSync(client.unlockWithPassword(engineer, password)).id, engineer.id);
        QVERIFY(!runSync(client.sessions(engineer, false)).isEmpty());
        // Signing in again is the same account, not a second one of the same name.
        QCOMPARE(runSync(client.signIn(engineerEmail, password, engineerSignIn())).id, engineer.id);
        QCOMPARE(store.loadState().accounts.size(), 2);

        // The enrolled Studio's owner is still its owner: the roster answers, so the
        // enrolment can be refreshed and removed.
        QCOMPARE(runSync(client.unlockWithPassword(owner, password)).id, owner.id);
        QCOMPARE(runSync(client.studioRoster(owner.id, studioID)).studio.id, studioID);
        QCOMPARE(store.loadState().enrolledStudio->ownerAccountID, owner.id);
    }
};

QTEST_GUILESS_MAIN(TestDemoRestart)
#include "TestDemoRestart.moc"

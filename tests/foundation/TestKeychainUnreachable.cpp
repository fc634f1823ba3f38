/*
 * Checks that each of KeychainVault's load, save and delete operations fails as a storage-case
 * VelbrookError when the session bus leads nowhere. The data rows pair each operation with the
 * exact message the window shows. Each run first asserts that the bus address is the unusable one,
 * sets up a temporary container with an access group, and expects a single warning naming the
 * missing Secret Service.
 */
#include "foundation/keychain/KeychainVault.h"
#include "foundation/base/VelbrookError.h"
#include "support/RunSync.h"
#include "support/TemporaryContainer.h"

#include <QRegularExpression>
#include <QTest>

using namespace velbrook;

// Runs with a session bus address that leads nowhere. An absent keyring is a
// storage failure, never "no token": that would send accounts back to sign-in.
class TestKeychainUnreachable : public QObject {
    Q_OBJECT

private slots:
    void failsAsStorageError_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("load") << "load"
                              << "The saved account session could not be opened.";
        QTest::newRow("save") << "save"
                              << "The account session could not be saved securely.";
        QTest::newRow("delete") << "delete"
                                << "The saved account session could not be removed.";
    }

    void failsAsStorageError()
    {
        QFETCH(QString, operation);
        QFETCH(QString, message);
        // Refuses to run against a real session bus, where the operations might succeed or touch a
        // real keyring; the address must contain "nonexistent".
        QVERIFY(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QStringLiteral("nonexistent")));
        test::TemporaryContainer container(
            {{QStringLiteral("VelbrookKeychainAccessGroup"), QStringLiteral("g")}});
        KeychainVault vault(KeychainVault::Process::app);
        // The window shows only the message; the log names the cause.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^The Secret Service is not running on the session bus")));
        // Used only by the save row. Its contents never matter because nothing reaches a keyring.
        const AuthTokenBundle bundle{
            "a", "r", QDateTime::fromSecsSinceEpoch(0, Qt::UTC), {"u", std::nullopt}};
        try {
            // Any of the three operations must throw; completing at all reaches the QFAIL below.
            if (operation == QStringLiteral("load")) {
                test::runSync(vault.loadToken(QStringLiteral("u")));
            } else if (operation == QStringLiteral("save")) {
                test::runSync(vault.saveToken(bundle, QStringLiteral("u")));
            } else {
                test::runSync(vault.deleteToken(QStringLiteral("u")));
            }
            QFAIL("the operation should have failed");
        } catch (const VelbrookError &error) {
            // The case must be storage, not a no-token result, so callers do not treat an absent
            // keyring as signed out.
            QCOMPARE(error.errorCase(), VelbrookError::Case::storage);
            QCOMPARE(error.message(), message);
        }
    }
};

QTEST_GUILESS_MAIN(TestKeychainUnreachable)
#include "TestKeychainUnreachable.moc"

/*
 * Checks how VelbrookConfiguration reads the info object given to a TemporaryContainer, along with
 * SecureTransport's address rule and how VelbrookError compares and bridges. Each configuration
 * test builds a container from a JSON object, adding a key only when the row's value is defined,
 * then reads settings through static accessors while that container is in scope. The rows show
 * which API base URLs and group names are taken as written and which fall back to built-in values.
 * They also show that a group naming a path is refused with a configuration error.
 */
#include "foundation/base/SecureTransport.h"
#include "foundation/base/VelbrookConfiguration.h"
#include "foundation/base/VelbrookError.h"
#include "support/TemporaryContainer.h"

#include <QJsonArray>
#include <QTest>

using namespace velbrook;

class TestConfiguration : public QObject {
    Q_OBJECT

private slots:
    void apiBaseURL_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        // Every rejected row expects this default, not an error.
        const QString fallback = VelbrookConfiguration::defaultAPIBaseURL().toString();

        // Only a lower-case "https" address with a host is taken as written. Surrounding spaces,
        // an upper-case scheme, a missing host, other schemes, a number and an empty string all
        // give the fallback.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << fallback;
        QTest::newRow("https with host") << QJsonValue("https://api.example.com") << "https://api.example.com";
        QTest::newRow("path kept") << QJsonValue("https://api.example.com/v2/base?x=1")
                                   << "https://api.example.com/v2/base?x=1";
        QTest::newRow("spaces are not trimmed") << QJsonValue(" https://api.example.com ") << fallback;
        QTest::newRow("capital scheme") << QJsonValue("HTTPS://api.example.com") << fallback;
        QTest::newRow("http to a public host") << QJsonValue("http://api.example.com") << fallback;
        QTest::newRow("http to loopback") << QJsonValue("http://127.0.0.1:8080") << "http://127.0.0.1:8080";
        QTest::newRow("http to localhost") << QJsonValue("http://localhost:9/api") << "http://localhost:9/api";
        QTest::newRow("no host") << QJsonValue("https:///path") << fallback;
        QTest::newRow("file scheme") << QJsonValue("file:///etc/passwd") << fallback;
        QTest::newRow("number") << QJsonValue(42) << fallback;
        QTest::newRow("empty") << QJsonValue("") << fallback;
    }

    void apiBaseURL()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QJsonObject info;
        // An undefined value marks the "missing" row, so the key is left out of info entirely.
        if (!value.isUndefined()) {
            info.insert(QStringLiteral("VelbrookAPIBaseURL"), value);
        }
        // Constructed before the accessor is called and kept in scope while it runs.
        test::TemporaryContainer container(info);
        QCOMPARE(VelbrookConfiguration::apiBaseURL().toString(), expected);
    }

    void defaultsAreWellFormed()
    {
        const QUrl site = VelbrookConfiguration::defaultAPIBaseURL();
        QCOMPARE(site.scheme(), QStringLiteral("https"));
        QVERIFY(!site.host().isEmpty());
        QVERIFY(site.path().isEmpty());
        QCOMPARE(VelbrookConfiguration::forgotPasswordURL().host(), site.host());
        QCOMPARE(VelbrookConfiguration::forgotPasswordURL().path(), QStringLiteral("/forgot-password"));
        // The default configuration is expected to map exactly one storage host.
        QCOMPARE(VelbrookConfiguration::storageHostMap().size(), 1);
    }

    void groups_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("appGroup");
        QTest::addColumn<QString>("accessGroup"); // empty: no access group
        // The built-in app group is expected whenever the configured value is unusable. In those
        // rows no keychain access group is expected at all.
        const QString builtIn = QStringLiteral("group.com.velbrook.mac");

        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << builtIn << QString();
        QTest::newRow("whitespace only") << QJsonValue(" \n\t ") << builtIn << QString();
        QTest::newRow("empty") << QJsonValue("") << builtIn << QString();
        // A usable value is trimmed and then serves both as the app group and as the keychain
        // access group.
        QTest::newRow("trimmed") << QJsonValue("  team.group \n") << "team.group" << "team.group";
        QTest::newRow("not a string") << QJsonValue(QJsonArray{1}) << builtIn << QString();
    }

    void groups()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, appGroup);
        QFETCH(QString, accessGroup);
        QJsonObject info;
        if (!value.isUndefined()) {
            // Both keys get the same value, so one row checks both accessors.
            info.insert(QStringLiteral("VelbrookAppGroup"), value);
            info.insert(QStringLiteral("VelbrookKeychainAccessGroup"), value);
        }
        test::TemporaryContainer container(info);
        QCOMPARE(VelbrookConfiguration::appGroupIdentifier(), appGroup);
        QCOMPARE(VelbrookConfiguration::keychainAccessGroup().value_or(QString()), accessGroup);
    }

    void containerIsGroupFolderInDataHome()
    {
        test::TemporaryContainer container;
        // The shared container is expected to be the data home followed by the built-in group name
        // as a folder.
        QCOMPARE(VelbrookConfiguration::sharedContainerURL(),
                 container.dataHome() + QStringLiteral("/group.com.velbrook.mac"));
    }

    void containerRefusesGroupThatIsAPath()
    {
        // A group of "../../etc" would climb out of the data home, so the call is expected to
        // throw instead.
        test::TemporaryContainer container({{QStringLiteral("VelbrookAppGroup"), QStringLiteral("../../etc")}});
        // The QFAIL after the call makes a normal return fail the test. The catch checks both the
        // error case and the exact message shown to the user.
        try {
            VelbrookConfiguration::sharedContainerURL();
            QFAIL("a group naming a path must not give a container");
        } catch (const VelbrookError &error) {
            QCOMPARE(error.errorCase(), VelbrookError::Case::configuration);
            QCOMPARE(error.message(), QStringLiteral("Velbrook’s shared upload container is unavailable. Reinstall "
                                                     "the app or check its signing configuration."));
        }
    }

    void secureTransport_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://storage.example.com/x" << true;
        // The scheme check is case-sensitive here, as it is for the API base URL, so "HTTPS" is
        // refused.
        QTest::newRow("HTTPS") << "HTTPS://storage.example.com/x" << false;
        QTest::newRow("http public") << "http://storage.example.com/x" << false;
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:5000/x" << true;
        // For http, any 127.x address, IPv6 ::1 and the exact name localhost count as loopback. A
        // host that only begins with "localhost." does not.
        QTest::newRow("http 127.9.9.9") << "http://127.9.9.9/x" << true;
        QTest::newRow("http ::1") << "http://[::1]:80/x" << true;
        QTest::newRow("http localhost") << "http://localhost/x" << true;
        QTest::newRow("http localhost lookalike") << "http://localhost.example.com/x" << false;
        QTest::newRow("file") << "file:///tmp/x" << false;
        QTest::newRow("data") << "data:text/plain,hi" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no host") << "https:/x" << false;
    }

    void secureTransport()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(SecureTransport::allows(address), allowed);
    }

    void errorEquality_data()
    {
        // Cases pass through the data table as int and are cast back to VelbrookError::Case in
        // errorEquality.
        QTest::addColumn<int>("leftCase");
        QTest::addColumn<QString>("leftMessage");
        QTest::addColumn<int>("rightCase");
        QTest::addColumn<QString>("rightMessage");
        QTest::addColumn<bool>("equal");
        const int validation = int(VelbrookError::Case::validation);
        const int server = int(VelbrookError::Case::server);
        QTest::newRow("same case, same message") << validation << "Bad." << validation << "Bad." << true;
        QTest::newRow("same case, other message") << validation << "Bad." << validation << "Worse." << false;
        QTest::newRow("other case, same message") << validation << "Bad." << server << "Bad." << false;
    }

    void errorEquality()
    {
        QFETCH(int, leftCase);
        QFETCH(QString, leftMessage);
        QFETCH(int, rightCase);
        QFETCH(QString, rightMessage);
        QFETCH(bool, equal);
        const VelbrookError left(VelbrookError::Case(leftCase), leftMessage);
        const VelbrookError right(VelbrookError::Case(rightCase), rightMessage);
        // Two errors are equal only when both the case and the message match.
        QCOMPARE(left == right, equal);
    }

    void errorBridging()
    {
        // Storage errors bridge to code 6, upload errors to 7 and configuration errors to 0. Both
        // errorDescription and what() return the message.
        const auto error = VelbrookError::storage(QStringLiteral("The staged file path is invalid."));
        QCOMPARE(error.code(), 6);
        QCOMPARE(error.errorDescription(), QStringLiteral("The staged file path is invalid."));
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("The staged file path is invalid."));
        QCOMPARE(VelbrookError::upload(QString()).code(), 7);
        QCOMPARE(VelbrookError::configuration(QString()).code(), 0);
    }
};

QTEST_GUILESS_MAIN(TestConfiguration)
#include "TestConfiguration.moc"

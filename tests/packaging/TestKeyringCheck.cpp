#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The only path where a collection object is registered, so an alias that names any other path
// gets no answer.
const QString loginPath = QStringLiteral("/org/freedesktop/secrets/collection/login");

// The keyring's default collection, as much of it as the check reads.
class CollectionStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Collection")
    Q_PROPERTY(bool Locked READ locked)

public:
    // The value is fixed at construction and published read-only as the Locked D-Bus property.
    explicit CollectionStandIn(bool locked) : m_locked(locked) {}
    bool locked() const { return m_locked; }

private:
    bool m_locked;
};

// The Secret Service, answering which collection is the default.
class SecretServiceStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Service")

public:
    explicit SecretServiceStandIn(const QString &defaultPath) : m_default(defaultPath) {}

public slots:
    // Only the alias "default" resolves to the configured path. Any other name gets "/", which the
    // Secret Service uses to mean no collection; the "no default collection" row also configures
    // "/".
    QDBusObjectPath ReadAlias(const QString &name)
    {
        return QDBusObjectPath(name == u"default" ? m_default : QStringLiteral("/"));
    }

private:
    QString m_default;
};

// A session bus of the test's own that starts nothing on demand: no keyring comes up on it
// unless the test puts one there.
struct Bus {
    QTemporaryDir folder;
    QProcess daemon;
    QString address;

    Bus()
    {
        const QString config = folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            qFatal("could not write the bus's configuration");
        }
        file.write("<busconfig><type>session</type><listen>unix:tmpdir=" + folder.path().toUtf8() +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy></busconfig>");
        file.close();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        QByteArray printed;
        // Reads until the first newline, or until 30 seconds pass with no output. If the daemon
        // fails, printed stays empty, address is empty, and the QVERIFY after make_unique fails
        // the row.
        while (!printed.contains('\n') && daemon.waitForReadyRead(30000)) {
            printed += daemon.readAllStandardOutput();
        }
        address = QString::fromUtf8(printed.trimmed());
    }
    ~Bus()
    {
        // Sends SIGTERM and waits up to ten seconds for the daemon to exit.
        daemon.terminate();
        daemon.waitForFinished(10000);
    }
};

} // namespace

// scripts/keyring-check.sh decides whether the demo brings a keyring of its own: it must tell
// a keyring that keeps sign-ins from every kind that does not.
class TestKeyringCheck : public QObject {
    Q_OBJECT

private slots:
    void tellsAUsableKeyringFromTheOthers_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::addColumn<bool>("service");
        QTest::addColumn<QString>("defaultPath");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QByteArray>("said");

        QTest::newRow("no session bus")
            << false << false << QString() << false << QByteArray("no session bus runs\n");
        QTest::newRow("no Secret Service") << true << false << QString() << false
                                           << QByteArray("no Secret Service runs on the session bus\n");
        QTest::newRow("no default collection")
            << true << true << QStringLiteral("/") << false
            << QByteArray("the session's Secret Service has no default keyring collection\n");
        QTest::newRow("default collection locked")
            << true << true << loginPath << true
            << QByteArray("the session's default keyring collection is locked\n");
        // The alias names a path where no collection answers.
        QTest::newRow("default collection unreadable")
            << true << true << QStringLiteral("/org/freedesktop/secrets/collection/gone") << false
            << QByteArray("the session's default keyring collection does not say whether it is locked\n");
        QTest::newRow("usable") << true << true << loginPath << false << QByteArray();
    }

    void tellsAUsableKeyringFromTheOthers()
    {
        QFETCH(bool, bus);
        QFETCH(bool, service);
        QFETCH(QString, defaultPath);
        QFETCH(bool, locked);
        QFETCH(QByteArray, said);

        // An empty runtime directory and no DBUS_SESSION_BUS_ADDRESS keep the script from finding
        // the user's real session bus, so only the bus this row starts, if any, is reachable.
        QTemporaryDir runtime;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        std::unique_ptr<Bus> session;
        SecretServiceStandIn secrets(defaultPath);
        CollectionStandIn collection(locked);
        const QString connectionName = QStringLiteral("stand-in");
        if (bus) {
            session = std::make_unique<Bus>();
            QVERIFY(!session->address.isEmpty());
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session->address);
        }
        if (service) {
            // Every row with service true also has bus true, so session is set here.
            QDBusConnection connection = QDBusConnection::connectToBus(session->address, connectionName);
            QVERIFY(connection.isConnected());
            QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/secrets"), &secrets,
                                              QDBusConnection::ExportAllSlots));
            QVERIFY(connection.registerObject(loginPath, &collection, QDBusConnection::ExportAllProperties));
            QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.secrets")));
        }

        QProcess check;
        check.setProcessEnvironment(environment);
        check.start(QStringLiteral("bash"), {qEnvironmentVariable("VELBROOK_SOURCE_DIR") +
                                             QStringLiteral("/scripts/keyring-check.sh")});
        // The stand-ins answer from this thread: the check is waited for with events running.
        QTRY_VERIFY_WITH_TIMEOUT(check.state() == QProcess::NotRunning, 60000);
        if (service) {
            QDBusConnection::disconnectFromBus(connectionName);
        }
        // Every outcome, failures included, must come out on stdout; anything on stderr fails the
        // row.
        QCOMPARE(check.readAllStandardError(), QByteArray());
        QCOMPARE(check.readAllStandardOutput(), said);
        // The script must exit 0 exactly when it printed nothing, and 1 otherwise.
        QCOMPARE(check.exitCode(), said.isEmpty() ? 0 : 1);
    }
};

QTEST_GUILESS_MAIN(TestKeyringCheck)
#include "TestKeyringCheck.moc"

/*
 * Checks ScreenLockWatcher, given a session connection plus a second connection that stands in for
 * the system bus: the private session bus, or an unopened connection named none. Signals come from
 * connections separate from the watcher's. Each check first sends a marker signal on the same
 * connection and waits for it, so a screenLocked count of zero means the signal was delivered and
 * ignored, not that it was still on its way. The rows cover which screen-saver paths, interfaces
 * and values count as a lock. The logind test covers which session, and which sender, may announce
 * one.
 */
#include "platform/ScreenLockWatcher.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTest>

using namespace velbrook;

namespace {
// Two session paths: the fake logind maps this process to ourSession, so a Lock on otherSession
// belongs to someone else.
const QString ourSession = QStringLiteral("/org/freedesktop/login1/session/_31");
const QString otherSession = QStringLiteral("/org/freedesktop/login1/session/_32");

// logind's manager, on its own connection; the private session bus stands in for the system bus.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // Its own connection gives it a unique bus name apart from m_emitter, which the forged Lock in
    // loginSessionLock depends on.
    FakeLogind()
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-login1")))
    {
        bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::ExportAllSlots);
        registered = bus.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    ~FakeLogind() override
    {
        bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
        QDBusConnection::disconnectFromBus(bus.name());
    }

    QDBusConnection bus;
    bool registered = false;

public slots:
    // Answers any pid or session id with ourSession, making that path the watcher's own session.
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(ourSession); }
    QDBusObjectPath GetSession(const QString &) { return QDBusObjectPath(ourSession); }
};

// Sends a signal with no destination, so every matching subscription on the bus receives it.
void emitSignal(QDBusConnection &bus, const QString &path, const QString &interface, const QString &name,
                const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
    message.setArguments(arguments);
    bus.send(message);
}
} // namespace

class TestScreenLock : public QObject {
    Q_OBJECT

public slots:
    void markerSeen() { ++m_markers; }

private slots:
    void initTestCase()
    {
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
        // An empty service matches the marker from any sender, so both the emitter and the fake
        // logind can send it.
        QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/marker"),
                                              QStringLiteral("test.Marker"), QStringLiteral("Seen"), this,
                                              SLOT(markerSeen()));
        // A sender that owns no well-known name, used for signals that must not be mistaken for
        // logind's.
        m_emitter = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("emitter"));
    }

    void screenSaverActivation_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("locks");
        const QString freedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
        // The same freedesktop interface is accepted at both object paths.
        QTest::newRow("freedesktop locks") << "/org/freedesktop/ScreenSaver" << freedesktop << true << 1;
        QTest::newRow("freedesktop at /ScreenSaver") << "/ScreenSaver" << freedesktop << true << 1;
        QTest::newRow("gnome locks") << "/org/gnome/ScreenSaver"
                                     << "org.gnome.ScreenSaver" << true << 1;
        // ActiveChanged(false) means the saver ended, which is not a lock.
        QTest::newRow("unlock") << "/org/freedesktop/ScreenSaver" << freedesktop << false << 0;
        // A known path under an unknown interface is ignored.
        QTest::newRow("another interface") << "/org/freedesktop/ScreenSaver"
                                           << "org.example.Saver" << true << 0;
    }
    void screenSaverActivation()
    {
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(bool, active);
        QFETCH(int, locks);
        ScreenLockWatcher watcher(QDBusConnection::sessionBus(), QDBusConnection(QStringLiteral("none")));
        QSignalSpy locked(&watcher, &ScreenLockWatcher::screenLocked);
        // Signals sent before the watcher's match rules are in place would be lost, so the test
        // waits for the subscription first.
        QTRY_VERIFY(watcher.isSubscribed());

        emitSignal(m_emitter, path, interface, QStringLiteral("ActiveChanged"), {active});
        expectSignalsDelivered(m_emitter);
        QCOMPARE(locked.size(), locks);
    }

    void loginSessionLock()
    {
        FakeLogind logind;
        QVERIFY(logind.registered);
        ScreenLockWatcher watcher(QDBusConnection::sessionBus(), QDBusConnection::sessionBus());
        QSignalSpy locked(&watcher, &ScreenLockWatcher::screenLocked);
        const QString session = QStringLiteral("org.freedesktop.login1.Session");
        QTRY_VERIFY(watcher.isSubscribed());

        emitSignal(logind.bus, ourSession, session, QStringLiteral("Lock"));
        expectSignalsDelivered(logind.bus);
        QCOMPARE(locked.size(), 1);
        locked.clear();

        // Logind may send Lock on any session path, and only the watcher's own session counts.
        emitSignal(logind.bus, otherSession, session, QStringLiteral("Lock"));
        expectSignalsDelivered(logind.bus);
        QCOMPARE(locked.size(), 0);

        // Only logind may speak for the session.
        emitSignal(m_emitter, ourSession, session, QStringLiteral("Lock"));
        expectSignalsDelivered(m_emitter);
        QCOMPARE(locked.size(), 0);

        // The same Lock from logind still works, showing the forged one changed nothing.
        emitSignal(logind.bus, ourSession, session, QStringLiteral("Lock"));
        expectSignalsDelivered(logind.bus);
        QCOMPARE(locked.size(), 1);
    }

private:
    // Signals from one connection arrive in order: once the marker sent after them has
    // been seen, everything sent before it has been delivered.
    void expectSignalsDelivered(QDBusConnection &bus)
    {
        // Counted before sending, so a marker seen earlier cannot satisfy the wait.
        const int before = m_markers;
        emitSignal(bus, QStringLiteral("/marker"), QStringLiteral("test.Marker"), QStringLiteral("Seen"));
        QTRY_COMPARE(m_markers, before + 1);
    }

    // Replaced in initTestCase; until then it names a connection that was never opened.
    QDBusConnection m_emitter{QStringLiteral("unset")};
    int m_markers = 0;
};

QTEST_GUILESS_MAIN(TestScreenLock)
#include "TestScreenLock.moc"

/*
 * Checks DesktopNotifications against a fake notification server on the private session bus. Each
 * test builds the server with the capabilities it announces, delivers through runSync, then
 * inspects the Notify calls the server recorded. The body sent depends on whether the server lists
 * body-markup, while the title goes through unchanged. Other tests run with no server, or with the
 * name held but no object behind it, and count the lines logged under the notifications category.
 */
#include "platform/DesktopNotifications.h"
#include "support/LoggedLines.h"
#include "support/PrivateBus.h"
#include "support/RunSync.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

using namespace velbrook;

namespace {
// The one bus name and object path used both to register the fake server and to check that no
// server is present.
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

// The desktop's notification server, on its own connection to the private session bus.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Takes a connection of its own, so that disconnecting it in the destructor really takes the
    // name off the bus.
    explicit FakeNotificationServer(QStringList capabilities)
        : m_capabilities(std::move(capabilities)),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("fake-notifications")))
    {
        // The object is exported before the name is claimed, so any caller that finds the name
        // also finds the object.
        m_bus.registerObject(objectPath, this, QDBusConnection::ExportAllSlots);
        // False when the name could not be taken; the tests verify it, since Notify calls would
        // otherwise never reach this object.
        registered = m_bus.registerService(serviceName);
    }
    // Releasing the name here is what makes the server vanish at the end of its scope in
    // aKindIsLoggedAgainOnceANotificationWasShown.
    ~FakeNotificationServer() override
    {
        m_bus.unregisterService(serviceName);
        m_bus.unregisterObject(objectPath);
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    // The arguments of one Notify call, less the icon, which Notify ignores.
    struct Call {
        QString appName;
        uint replacesId;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout;
    };
    QList<Call> calls;
    bool registered = false;

public slots:
    QStringList GetCapabilities() { return m_capabilities; }
    // Returns the running count as the notification id, so ids start at 1 and never repeat within
    // one server.
    uint Notify(const QString &appName, uint replacesId, const QString &, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        calls.append({appName, replacesId, summary, body, actions, hints, expireTimeout});
        return uint(calls.size());
    }

private:
    QStringList m_capabilities;
    QDBusConnection m_bus;
};

} // namespace

class TestDesktopNotifications : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
    }

    // With body-markup listed, the body must arrive with &, < and > escaped as entities, while the
    // quotes stay as they are; without it, the body arrives verbatim.
    void postsTheTitleAndABodyTheServerCannotReadAsMarkup_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::newRow("server reads markup")
            << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
            << QStringLiteral("Tom &amp; Jerry &lt;b&gt;Live&lt;/b&gt; &gt; all ‘final’");
        QTest::newRow("server shows plain text")
            << QStringList{QStringLiteral("body")} << QStringLiteral("Tom & Jerry <b>Live</b> > all ‘final’");
    }
    void postsTheTitleAndABodyTheServerCannotReadAsMarkup()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        FakeNotificationServer server(capabilities);
        QVERIFY(server.registered);
        DesktopNotifications notifications;
        QVERIFY(test::runSync(notifications.requestAuthorization()));

        const QString title = QStringLiteral("Files delivered to A&B <i>Live</i>");
        // Both rows send the same raw body; only the expected result differs.
        test::runSync(notifications.notify(title, QStringLiteral("Tom & Jerry <b>Live</b> > all ‘final’")));
        QCOMPARE(server.calls.size(), 1);
        const FakeNotificationServer::Call &call = server.calls.first();
        QCOMPARE(call.appName, QStringLiteral("Velbrook"));
        // Zero asks the server for a new notification rather than replacing one.
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.summary, title);
        QCOMPARE(call.body, body);
        QCOMPARE(call.actions, QStringList());
        QCOMPARE(call.hints,
                 (QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("velbrook")},
                              {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}}));
        // By the notification spec, -1 leaves the expiry to the server's default.
        QCOMPARE(call.expireTimeout, -1);
    }

    // No error, and no news at every delivery either: a failure is logged once for each kind.
    void aMissingServerIsNotAnErrorAndIsLoggedOnce()
    {
        // The first outage must be a missing name, so no server may be left running from an
        // earlier test.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName));
        const test::LoggedLines log("notifications");
        DesktopNotifications notifications;
        deliverTwice(notifications);
        // The name taken, with no notifications object behind it.
        QDBusConnection bare =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bare-notifications"));
        // The name now has an owner but no object, so the call fails with UnknownObject instead of
        // ServiceUnknown.
        QVERIFY(bare.registerService(serviceName));
        deliverTwice(notifications);
        QDBusConnection::disconnectFromBus(bare.name());

        // Four failed deliveries, but only one line for each of the two kinds.
        QCOMPARE(log.lines().size(), 2);
        QVERIFY2(log.lines()[0].contains(u"ServiceUnknown"), qPrintable(log.lines()[0]));
        QVERIFY2(log.lines()[1].contains(u"UnknownObject"), qPrintable(log.lines()[1]));
    }

    // A server that goes away after one was shown is a new outage, even of a kind met before.
    void aKindIsLoggedAgainOnceANotificationWasShown()
    {
        const test::LoggedLines log("notifications");
        DesktopNotifications notifications;
        // This first outage is logged, and its repeat is not.
        deliverTwice(notifications);
        {
            FakeNotificationServer server({QStringLiteral("body")});
            QVERIFY(server.registered);
            test::runSync(notifications.notify(QStringLiteral("Files delivered to A"), QStringLiteral("x")));
            QCOMPARE(server.calls.size(), 1);
        }
        // The successful delivery in between resets the record, so the same ServiceUnknown is
        // logged a second time: two lines in all.
        deliverTwice(notifications);

        QCOMPARE(log.lines().size(), 2);
        for (const QString &line : log.lines()) {
            QVERIFY2(line.contains(u"ServiceUnknown"), qPrintable(line));
        }
    }

private:
    // Two deliveries in a row, so that a repeated failure can be shown to produce no second line.
    static void deliverTwice(DesktopNotifications &notifications)
    {
        for (int delivery = 0; delivery < 2; ++delivery) {
            test::runSync(
                notifications.notify(QStringLiteral("Velbrook upload paused"), QStringLiteral("x")));
        }
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "TestDesktopNotifications.moc"

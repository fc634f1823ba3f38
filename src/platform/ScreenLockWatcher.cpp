/*
 * Turns D-Bus lock signals into screenLocked. The constructor starts the subscribe coroutine,
 * which adds session-bus match rules for two screen-saver interfaces and waits until the bus has
 * applied them. It then looks up this login session from logind on the system bus and connects its
 * Lock signal. Only after both steps finish, or are skipped for an unconnected bus, are
 * m_subscribed set and subscribed emitted. Every await is followed by a QPointer check, since the
 * watcher may be deleted while a call is pending.
 */
#include "platform/ScreenLockWatcher.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QLoggingCategory>
#include <QPointer>

#include <QCoro/QCoroDBusPendingCall>

#include <unistd.h>

namespace velbrook {

namespace {
Q_LOGGING_CATEGORY(lcScreenLock, "screen-lock")

const QString login1Service = QStringLiteral("org.freedesktop.login1");
constexpr int lookupTimeoutMs = 5000;

// Match rules are sent without waiting for the bus to take them. A bus handles each
// connection's messages in order, so once it answers a call sent after them, they apply.
QCoro::Task<> matchRulesApplied(QDBusConnection bus)
{
    const QString busService = QStringLiteral("org.freedesktop.DBus");
    const QDBusMessage request = QDBusMessage::createMethodCall(
        busService, QStringLiteral("/org/freedesktop/DBus"), busService, QStringLiteral("GetId"));
    // Only the reply's arrival matters, not its content; an error reply or the lookupTimeoutMs
    // timeout also ends the wait.
    const QDBusPendingCall call = bus.asyncCall(request, lookupTimeoutMs);
    co_await call;
}
} // namespace

ScreenLockWatcher::ScreenLockWatcher(QObject *parent)
    : ScreenLockWatcher(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), parent)
{}

ScreenLockWatcher::ScreenLockWatcher(QDBusConnection sessionBus, QDBusConnection systemBus, QObject *parent)
    : QObject(parent)
{
    // The constructor does not wait for the subscription; it completes later from the event loop,
    // which is what isSubscribed and subscribed report.
    subscribe(std::move(sessionBus), std::move(systemBus));
}

QCoro::Task<> ScreenLockWatcher::subscribe(QDBusConnection sessionBus, QDBusConnection systemBus)
{
    const QPointer<ScreenLockWatcher> self(this);
    if (sessionBus.isConnected()) {
        for (const QString &interface :
             {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")}) {
            // Empty service and path match any sender and object; QDBusConnection::connect takes
            // the slot as a signature string.
            sessionBus.connect(QString(), QString(), interface, QStringLiteral("ActiveChanged"), this,
                               SLOT(screenSaverActiveChanged(bool)));
        }
        co_await matchRulesApplied(sessionBus);
        if (!self) {
            co_return;
        }
    }
    if (systemBus.isConnected()) {
        co_await watchLoginSession(systemBus);
        if (!self) {
            co_return;
        }
    }
    // Also reached when neither bus is connected, so subscribed is then emitted with nothing
    // watched.
    m_subscribed = true;
    emit subscribed();
}

void ScreenLockWatcher::screenSaverActiveChanged(bool active)
{
    // ActiveChanged(false), the screen saver ending, is ignored.
    if (active) {
        emit screenLocked();
    }
}

QCoro::Task<> ScreenLockWatcher::watchLoginSession(QDBusConnection systemBus)
{
    const QPointer<ScreenLockWatcher> self(this);
    // Apps started by the user's service manager are outside the session's process
    // group, so the lookup by process id is followed by the session id and "auto".
    QList<std::pair<QString, QVariant>> lookups{{QStringLiteral("GetSessionByPID"), quint32(::getpid())}};
    const QByteArray sessionId = qgetenv("XDG_SESSION_ID");
    if (!sessionId.isEmpty()) {
        lookups.append({QStringLiteral("GetSession"), QString::fromUtf8(sessionId)});
    }
    lookups.append({QStringLiteral("GetSession"), QStringLiteral("auto")});

    for (const auto &[method, argument] : lookups) {
        QDBusMessage request =
            QDBusMessage::createMethodCall(login1Service, QStringLiteral("/org/freedesktop/login1"),
                                           QStringLiteral("org.freedesktop.login1.Manager"), method);
        // The argument type follows each pair: a quint32 process id for GetSessionByPID and a
        // string for GetSession.
        request << argument;
        const QDBusPendingCall call = systemBus.asyncCall(request, lookupTimeoutMs);
        const QDBusMessage reply = co_await call;
        if (!self) {
            co_return;
        }
        // An error or an empty answer moves on to the next lookup; the first one that yields a
        // session path is used and the rest are not tried.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            continue;
        }
        const QString sessionPath = reply.arguments().constFirst().value<QDBusObjectPath>().path();
        if (sessionPath.isEmpty()) {
            continue;
        }
        // The Lock signal is relayed straight to the screenLocked signal, without a slot in
        // between.
        systemBus.connect(login1Service, sessionPath, QStringLiteral("org.freedesktop.login1.Session"),
                          QStringLiteral("Lock"), this, SIGNAL(screenLocked()));
        co_await matchRulesApplied(systemBus);
        co_return;
    }
    // Reached only when every lookup failed.
    qCDebug(lcScreenLock) << "no login session found: only the screen savers are watched";
}

} // namespace velbrook

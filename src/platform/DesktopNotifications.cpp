/*
 * Shows notifications through the freedesktop notification server with asynchronous D-Bus calls,
 * each bounded by 5 seconds. notify() first learns whether the server reads body markup; a
 * definite answer is kept for later calls. It escapes the body to match and sends Notify with the
 * app name, a desktop-entry hint, a sound hint and the server's default expiry. A failed send is
 * logged once per D-Bus error name until a send succeeds.
 */
#include "platform/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QLoggingCategory>
#include <QVariantMap>

#include <QCoro/QCoroDBusPendingCall>

namespace velbrook {

namespace {
Q_LOGGING_CATEGORY(lcNotifications, "notifications")

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
constexpr int callTimeoutMs = 5000;
// The server's own default display time.
constexpr qint32 defaultExpiry = -1;
// The sound theme's sound for a new message: the desktop's counterpart of a system's
// default notification sound, so a finished delivery is heard as well as seen.
const QString defaultSound = QStringLiteral("message-new-instant");
} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus) : m_bus(std::move(bus))
{}

// Resolves true at once, without any call on the bus.
QCoro::Task<bool> DesktopNotifications::requestAuthorization()
{
    co_return true;
}

// Each character is looked at once, so an existing "&amp;" becomes "&amp;amp;" and shows
// literally; "a<b & c" becomes "a&lt;b &amp; c". Quotes are left as they are.
QString DesktopNotifications::escapeMarkup(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&')) {
            escaped += QLatin1String("&amp;");
        } else if (c == QLatin1Char('<')) {
            escaped += QLatin1String("&lt;");
        } else if (c == QLatin1Char('>')) {
            escaped += QLatin1String("&gt;");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QCoro::Task<bool> DesktopNotifications::serverReadsBodyMarkup()
{
    // Only a real reply is cached; after a failed call the next notification asks again.
    if (m_bodyMarkup) {
        co_return *m_bodyMarkup;
    }
    const QDBusMessage request =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    const QDBusPendingCall call = m_bus.asyncCall(request, callTimeoutMs);
    const QDBusMessage reply = co_await call;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // Unknown: escaping is the side that can never turn text into markup.
        co_return true;
    }
    // The reply's first argument is the server's list of capability names.
    m_bodyMarkup = reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    co_return *m_bodyMarkup;
}

QCoro::Task<> DesktopNotifications::notify(QString title, QString body)
{
    const bool markup = co_await serverReadsBodyMarkup();
    QDBusMessage request = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("velbrook")},
                            {QStringLiteral("sound-name"), defaultSound}};
    // Notify's arguments in order: app name, replaces-id 0 (a new notification), no icon, summary,
    // body, no actions, hints, expiry.
    request << QStringLiteral("Velbrook") << quint32(0) << QString() << title
            << (markup ? escapeMarkup(body) : body) << QStringList() << hints << defaultExpiry;
    const QDBusPendingCall call = m_bus.asyncCall(request, callTimeoutMs);
    const QDBusMessage reply = co_await call;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        // Clearing here lets the same error after a success be logged again.
        m_failuresLogged.clear();
    } else if (!m_failuresLogged.contains(reply.errorName())) {
        m_failuresLogged.insert(reply.errorName());
        qCWarning(lcNotifications) << "the notification could not be shown:" << reply.errorName();
    }
}

} // namespace velbrook

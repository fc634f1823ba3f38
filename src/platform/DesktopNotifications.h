#pragma once

#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QSet>

#include <optional>

namespace velbrook {

// Notifications through the desktop's notification server on the session bus.
// The title is plain text for every server; the body may be read as markup, so it is
// escaped when the server says it reads markup.
class DesktopNotifications : public NotificationCenter {
public:
    explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus());

    QCoro::Task<bool> requestAuthorization() override;
    QCoro::Task<> notify(QString title, QString body) override;

    // `text` with "&", "<" and ">" written as entities.
    static QString escapeMarkup(const QString &text);

private:
    QCoro::Task<bool> serverReadsBodyMarkup();

    QDBusConnection m_bus;
    std::optional<bool> m_bodyMarkup;
    // The D-Bus errors logged since a notification was last shown. Where no notification
    // server runs (the demo's own bus) every delivery fails alike, and one line says it all;
    // once one has been shown again, the same error is a new outage worth its own line.
    QSet<QString> m_failuresLogged;
};

} // namespace velbrook

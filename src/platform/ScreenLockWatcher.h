#pragma once

#include <QDBusConnection>
#include <QObject>

#include <QCoro/QCoroTask>

namespace velbrook {

// Tells when the user's screen locks: a screen saver's ActiveChanged(true) on the
// session bus (any sender, any object path) and the Lock signal of this login session
// from logind on the system bus. A missing bus or logind is not an error: the watcher
// then listens to what there is.
class ScreenLockWatcher : public QObject {
    Q_OBJECT

public:
    explicit ScreenLockWatcher(QObject *parent = nullptr);
    // Tests pass a private bus in place of the system bus.
    ScreenLockWatcher(QDBusConnection sessionBus, QDBusConnection systemBus, QObject *parent = nullptr);

    // True once the buses have taken every match rule and the login session was looked
    // up: a lock signalled from then on is heard. Until then one may be missed.
    bool isSubscribed() const { return m_subscribed; }

signals:
    void screenLocked();
    void subscribed();

private slots:
    void screenSaverActiveChanged(bool active);

private:
    QCoro::Task<> subscribe(QDBusConnection sessionBus, QDBusConnection systemBus);
    QCoro::Task<> watchLoginSession(QDBusConnection systemBus);

    bool m_subscribed = false;
};

} // namespace velbrook

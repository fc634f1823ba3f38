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

signals:
    void screenLocked();

private slots:
    void screenSaverActiveChanged(bool active);

private:
    QCoro::Task<> watchLoginSession(QDBusConnection systemBus);
};

} // namespace velbrook

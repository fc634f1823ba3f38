#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace velbrook {

// Posts the app's local notifications. Tests put a recording stand-in in its place.
class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;

    // Whether notifications may be shown; the answer is only a courtesy, nothing waits on it.
    virtual QCoro::Task<bool> requestAuthorization() = 0;

    // Shows one notification at once. Never throws: a failure to show it is only logged.
    virtual QCoro::Task<> notify(QString title, QString body) = 0;
};

} // namespace velbrook

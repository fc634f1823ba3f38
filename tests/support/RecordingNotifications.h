/*
 * A NotificationCenter that shows nothing: each notify call's title and body are appended, in
 * order, to `posted`, and each authorization request is counted and always granted, so a test can
 * check both afterwards.
 */
#pragma once

#include "platform/NotificationCenter.h"

#include <QList>
#include <QString>

namespace velbrook::test {

// Keeps every notification instead of showing it.
class RecordingNotifications : public NotificationCenter {
public:
    struct Posted {
        QString title;
        QString body;
        bool operator==(const Posted &) const = default;
    };

    QCoro::Task<bool> requestAuthorization() override
    {
        ++authorizationRequests;
        co_return true;
    }
    QCoro::Task<> notify(QString title, QString body) override
    {
        posted.append({std::move(title), std::move(body)});
        co_return;
    }

    QList<Posted> posted;
    int authorizationRequests = 0;
};

} // namespace velbrook::test

#pragma once

#include "foundation/base/Clock.h"
#include "platform/HandoffListener.h"

#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QLocalSocket;

namespace velbrook {

class AppUrlRouter;

// The running app's end of the URL hand-off: the first process of a user (per app
// group) takes a lock file in the runtime folder and listens on a local socket beside
// it; a later process finds the lock taken and sends its request with UrlHandoffClient.
// Only the same user may connect, and each request must be a well-formed app URL or the
// show request (HandoffMessages); everything else is refused without reaching the router.
// Every request is answered once the router has it.
//
// What one process can make the app do is bounded: a connection carries a few requests
// at most, and the app takes only so many requests a second from all connections
// together (each one brings the window forward); the rest are refused.
class UrlHandoffServer : public QObject {
    Q_OBJECT

public:
    enum class StartResult {
        listening,
        anotherInstanceRuns,
        // No runtime folder, or the lock or socket could not be made: the app runs
        // without receiving URLs from other processes.
        unavailable,
    };

    static constexpr int maximumRequestsPerConnection = 4;
    static constexpr int maximumRequestsPerSecond = 10;

    UrlHandoffServer(AppUrlRouter &router, const QString &appGroup, const Clock &clock = Clock::system(),
                     QObject *parent = nullptr);
    ~UrlHandoffServer() override;

    StartResult start();

    QString socketPath() const { return m_socketPath; }

    // "$XDG_RUNTIME_DIR/velbrook-<app group>.socket"; empty without a usable runtime folder.
    static QString socketPathFor(const QString &appGroup);

private:
    static QString runtimePath(const QString &appGroup, const QString &extension);
    void serve(QLocalSocket *socket);
    // Routes one request; true when the router took it.
    bool handle(const QByteArray &request);
    bool withinRate();

    AppUrlRouter &m_router;
    const Clock &m_clock;
    QString m_socketPath;
    QString m_lockPath;
    std::unique_ptr<QLockFile> m_lock;
    HandoffListener m_listener;
    std::optional<std::chrono::steady_clock::time_point> m_rateWindowStart;
    int m_requestsInWindow = 0;
};

} // namespace velbrook

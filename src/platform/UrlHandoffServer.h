#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace velbrook {

class AppUrlRouter;

// The running app's end of the URL hand-off: the first process of a user (per app
// group) takes a lock file in the runtime folder and listens on a local socket beside
// it; a later process finds the lock taken and forwards its URL with UrlHandoffClient.
// Only the same user may connect, and each frame must hold a well-formed app URL;
// everything else is dropped without reaching the router.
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

    UrlHandoffServer(AppUrlRouter &router, const QString &appGroup, QObject *parent = nullptr);
    ~UrlHandoffServer() override;

    StartResult start();

    QString socketPath() const { return m_socketPath; }

    // "$XDG_RUNTIME_DIR/velbrook-<app group>.socket"; empty without a usable runtime folder.
    static QString socketPathFor(const QString &appGroup);

private:
    static QString runtimePath(const QString &appGroup, const QString &extension);
    void acceptConnections();

    AppUrlRouter &m_router;
    QString m_socketPath;
    QString m_lockPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
};

} // namespace velbrook

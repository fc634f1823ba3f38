#pragma once

#include <QString>

#include <chrono>

namespace velbrook {

// The second process's end of the URL hand-off: sends one app URL to the running app.
class UrlHandoffClient {
public:
    explicit UrlHandoffClient(QString socketPath);

    // True when `rawUrl` is a well-formed app URL and was written in full to a running
    // app of the same user. Blocks for at most `timeout` (the first process may hold the
    // lock a moment before its socket listens).
    bool forward(const QString &rawUrl, std::chrono::milliseconds timeout = std::chrono::seconds(3)) const;

private:
    QString m_socketPath;
};

} // namespace velbrook

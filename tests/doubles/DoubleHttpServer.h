#pragma once

#include "doubles/DoubleResponse.h"
#include "doubles/RecordedRequest.h"
#include "doubles/ScriptedAnswer.h"

#include <QAbstractHttpServer>
#include <QList>
#include <QUrl>

namespace velbrook::doubles {

// The machinery every double shares: it listens on 127.0.0.1, logs every request,
// lets a test script the answers of a route, and writes answers itself on the raw
// socket (so that answers can be delayed, withheld, cut short or replaced by junk).
//
//   server.start();                                   // free port on 127.0.0.1
//   server.baseUrl();                                 // http://127.0.0.1:<port>
//   server.script("PATCH", "/storage/v1/upload/resumable/*", ScriptedAnswer::reply(500), 2);
//   server.requests("PATCH");                         // the log, oldest first
//
// A path ending in "*" matches every path with that prefix; method or path "*" match
// all. Each scripted answer is used `times` times (ScriptedAnswer::always: forever);
// the oldest script that matches wins. Everything runs on the caller's thread:
// never block on a request to a double from that thread.
class DoubleHttpServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    static constexpr int always = -1;

    explicit DoubleHttpServer(QObject *parent = nullptr);
    ~DoubleHttpServer() override;

    // Listens on 127.0.0.1 (port 0 = a free one). False when the port cannot be bound.
    bool start(quint16 port = 0);
    quint16 port() const { return m_port; }
    QUrl baseUrl() const;
    // baseUrl() with this path (and encoded query) appended.
    QUrl url(const QString &path, const QString &query = {}) const;

    void script(const QByteArray &method, const QString &path, const ScriptedAnswer &answer, int times = 1);
    void clearScripts();

    QList<RecordedRequest> requests() const { return m_log; }
    QList<RecordedRequest> requests(const QByteArray &method,
                                    const QString &path = QStringLiteral("*")) const;
    void clearLog() { m_log.clear(); }

signals:
    // Emitted when a request arrives, before it is handled.
    void requestReceived(const velbrook::doubles::RecordedRequest &request);

protected:
    // The double's own behaviour for one request.
    virtual DoubleResponse respond(const RecordedRequest &request) = 0;

    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Script {
        QByteArray method;
        QString path;
        ScriptedAnswer answer;
        int remaining;
    };
    std::optional<ScriptedAnswer> takeScript(const RecordedRequest &request);
    void deliver(QTcpSocket *socket, const RecordedRequest &request, const DoubleResponse &response,
                 const ScriptedAnswer &answer);

    quint16 m_port = 0;
    QList<Script> m_scripts;
    QList<RecordedRequest> m_log;
};

// Serialises an answer as HTTP/1.1 bytes (Content-Length added; no body for HEAD).
QByteArray encodeHttpResponse(const DoubleResponse &response, bool headRequest);

} // namespace velbrook::doubles

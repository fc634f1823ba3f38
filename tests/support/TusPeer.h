#pragma once

#include "support/ProcessEnd.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTest>

namespace velbrook::test {

// The loopback TUS peer of tests/peer (@tus/server with its file store) run by node for a
// test, storing what it receives in a folder; stopped when it goes, and killed when the test
// program ends without stopping it (a crash, a time-out's SIGKILL).
class TusPeer {
public:
    TusPeer() = default;
    TusPeer(const TusPeer &) = delete;
    TusPeer &operator=(const TusPeer &) = delete;

    ~TusPeer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    static QString directory()
    {
        return qEnvironmentVariable("VELBROOK_SOURCE_DIR") + QStringLiteral("/tests/peer");
    }

    // scripts/setup.sh installs it (npm ci in tests/peer).
    static bool isInstalled()
    {
        return QFile::exists(directory() + QStringLiteral("/node_modules/@tus/server/package.json"));
    }

    // True once it listens; it accepts only requests that carry `signature` and `apiKey`.
    bool start(const QString &storeFolder, const QString &signature, const QString &apiKey)
    {
        m_process.setWorkingDirectory(directory());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setChildProcessModifier([parent = ::getpid()] { endWithParent(parent); });
        m_process.start(QStringLiteral("node"),
                        {QStringLiteral("server.js"), QStringLiteral("--dir"), storeFolder,
                         QStringLiteral("--signature"), signature, QStringLiteral("--apikey"), apiKey});
        if (!m_process.waitForStarted() ||
            !QTest::qWaitFor([this] { return m_process.canReadLine(); }, 15000)) {
            return false;
        }
        m_port = quint16(QJsonDocument::fromJson(m_process.readLine()).object().value(u"port").toInt());
        return m_port != 0;
    }

    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace velbrook::test

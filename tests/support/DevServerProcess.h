#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace velbrook::test {

// The development server as the demo runs it: its own process, writing the information
// file given. Waits until it serves; stops it when destroyed.
class DevServerProcess {
public:
    DevServerProcess(const QString &program, const QString &infoFile, const QStringList &options = {})
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        m_process.start(program, QStringList{QStringLiteral("--info-file"), infoFile} + options);
    }
    ~DevServerProcess() { stop(); }

    DevServerProcess(const DevServerProcess &) = delete;
    DevServerProcess &operator=(const DevServerProcess &) = delete;

    // True once it printed its "ready" line (within 20 s).
    [[nodiscard]] bool waitUntilReady()
    {
        const auto ready = [this] {
            return (m_output += m_process.readAllStandardOutput()).contains("\nready ");
        };
        if (!QTest::qWaitFor([&] { return ready() || m_process.state() == QProcess::NotRunning; }, 20000)) {
            return false;
        }
        return ready();
    }
    QByteArray output() const { return m_output; }
    // The storage's port, as the server's description names it (0 before it is ready).
    quint16 storagePort() const
    {
        static const QRegularExpression line(QStringLiteral("\\n *storage +http://127\\.0\\.0\\.1:(\\d+)"));
        return quint16(line.match(QString::fromUtf8(m_output)).captured(1).toUInt());
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(10000);
        }
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace velbrook::test

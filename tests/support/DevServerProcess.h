#pragma once

#include <QProcess>
#include <QTest>

namespace velbrook::test {

// The development server as the demo runs it: its own process, writing the information
// file given. Waits until it serves; stops it when destroyed.
class DevServerProcess {
public:
    DevServerProcess(const QString &program, const QString &infoFile)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        m_process.start(program, {QStringLiteral("--info-file"), infoFile});
    }
    ~DevServerProcess() { stop(); }

    DevServerProcess(const DevServerProcess &) = delete;
    DevServerProcess &operator=(const DevServerProcess &) = delete;

    // True once it printed its "ready" line (within 20 s).
    [[nodiscard]] bool waitUntilReady()
    {
        const auto ready = [this] { return (m_output += m_process.readAllStandardOutput()).contains("\nready "); };
        QTest::qWaitFor([&] { return ready() || m_process.state() == QProcess::NotRunning; }, 20000);
        return ready();
    }
    QByteArray output() const { return m_output; }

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

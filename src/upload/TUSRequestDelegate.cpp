/*
 * Thins a chunk request's body-sent counts to one per half second of uptime, plus the final count,
 * and writes them to its progress stream until finish closes that stream.
 */
#include "upload/TUSRequestDelegate.h"

#include <QElapsedTimer>

namespace velbrook {

TUSRequestDelegate::TUSRequestDelegate(std::shared_ptr<TUSProgressStream> progress, Uptime uptime)
    : m_progress(std::move(progress)), m_uptime(std::move(uptime))
{}

void TUSRequestDelegate::reportProgress(qint64 sent, qint64 expected)
{
    if (m_finished) {
        return;
    }
    const double now = m_uptime();
    // The first report always passes, because the last report time starts at minus infinity.
    if (now - m_lastReport >= 0.5 || sent == expected) {
        m_lastReport = now;
        if (m_progress) {
            m_progress->write(sent);
        }
    }
}

void TUSRequestDelegate::finish()
{
    m_finished = true;
    if (m_progress) {
        m_progress->close();
    }
}

double TUSRequestDelegate::systemUptime()
{
    static QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return static_cast<double>(started.nsecsElapsed()) / 1e9;
}

} // namespace velbrook

/*
 * Keeps one phase derived from the application's state and, when one is watched, its window's
 * visibility. Both signals lead to reevaluate(), and setPhase() emits only on a real change.
 */
#include "app/session_files/views/ScenePhaseSource.h"

#include <QGuiApplication>
#include <QWindow>

namespace velbrook {

// The starting phase comes from the app state alone, since no window is watched yet.
ScenePhaseSource::ScenePhaseSource(QObject *parent)
    : QObject(parent),
      m_phase(QGuiApplication::applicationState() == Qt::ApplicationActive ? ScenePhase::active
                                                                            : ScenePhase::inactive)
{
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &ScenePhaseSource::reevaluate);
}

void ScenePhaseSource::watch(QWindow *window)
{
    // Drops every connection from the previous window, so its visibility no longer counts.
    if (m_window) {
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (window) {
        connect(window, &QWindow::visibilityChanged, this, &ScenePhaseSource::reevaluate);
    }
    reevaluate();
}

void ScenePhaseSource::setPhase(ScenePhase phase)
{
    if (phase == m_phase) {
        return;
    }
    m_phase = phase;
    emit phaseChanged(phase);
}

void ScenePhaseSource::reevaluate()
{
    // A hidden or minimised watched window outranks focus: the phase is background even while the
    // app is active.
    if (m_window && (!m_window->isVisible() || m_window->visibility() == QWindow::Minimized)) {
        setPhase(ScenePhase::background);
    } else if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
        setPhase(ScenePhase::active);
    } else {
        setPhase(ScenePhase::inactive);
    }
}

} // namespace velbrook

#pragma once

#include <QObject>
#include <QPointer>

class QWindow;

namespace velbrook {

enum class ScenePhase { active, inactive, background };

// Whether the user is with the app: active while it has the focus, inactive while another
// app has it, background while the watched window is hidden or minimised. Screens stop
// what plays and refresh what may be stale from its changes, never from its first value.
class ScenePhaseSource : public QObject {
    Q_OBJECT

public:
    explicit ScenePhaseSource(QObject *parent = nullptr);

    ScenePhase phase() const { return m_phase; }
    // The window whose hiding counts as the background; none watches the app alone.
    void watch(QWindow *window);
    // Tests and the window's own events set the phase through here; emits on change only.
    void setPhase(ScenePhase phase);

signals:
    void phaseChanged(velbrook::ScenePhase phase);

private:
    void reevaluate();

    ScenePhase m_phase;
    QPointer<QWindow> m_window;
};

} // namespace velbrook

#pragma once

#include <QSlider>
#include <QTimer>

#include <optional>

namespace velbrook {

// The preview's timeline, in milliseconds. A press on the groove puts the handle under the
// pointer and holds it there, so a click lands where it was made and a drag goes on from
// it; while held, the handle follows the pointer alone. What the user asks for goes out as
// seeks at most once a `seekIntervalMs` while the user moves, and once more where the
// handle was let go: every seek costs the player a fetch over the network, and a flood of
// them leaves the handle lagging behind the hand and wandering after it.
//
// The player's own position (follow()) moves the handle only while nobody holds it, and
// after a seek only once the player has got there: a position reported before the seek took
// effect would pull the handle back to where it was. Should the player never get there,
// its positions take over again `settleTimeoutMs` after the last seek.
class PreviewPositionSlider final : public QSlider {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewPositionSlider)

public:
    static constexpr int seekIntervalMs = 250;
    static constexpr int settleTimeoutMs = 2000;
    // How near the sought position a report must be to count as the player's arrival.
    static constexpr int arrivalToleranceMs = 1000;

    explicit PreviewPositionSlider(QWidget *parent = nullptr);

    // The position the player reports.
    void follow(int milliseconds);
    // Whether the handle shows the user's position rather than the player's: held, or a
    // seek the player has not reached yet.
    bool showsRequestedPosition() const { return isSliderDown() || m_awaitedArrival.has_value(); }

signals:
    void seekRequested(int milliseconds);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void request(int action);
    void sendPending();

    QTimer m_interval;
    QTimer m_settle;
    std::optional<int> m_pending;
    std::optional<int> m_awaitedArrival;
    bool m_sending = false;
};

} // namespace velbrook

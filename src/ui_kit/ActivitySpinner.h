#pragma once

#include <QTimer>
#include <QWidget>

namespace velbrook {

// The small indeterminate progress indicator shown while an action runs: a ring of twelve
// strokes that fade behind the leading one. It turns only while it is visible, so a hidden
// spinner costs no timer ticks.
class ActivitySpinner final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivitySpinner)

public:
    explicit ActivitySpinner(int side = 16, QWidget *parent = nullptr);

    bool isTurning() const { return m_timer.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static constexpr int strokes = 12;

    int m_side;
    int m_step = 0;
    QTimer m_timer;
};

} // namespace velbrook

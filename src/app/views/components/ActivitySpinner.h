#pragma once

#include "ui_kit/Palette.h"

#include <QTimer>
#include <QWidget>

namespace velbrook {

// Work under way whose share cannot be told: a turning arc. It only turns while it
// is on screen.
class ActivitySpinner final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivitySpinner)

public:
    explicit ActivitySpinner(int side, QWidget *parent = nullptr);

    bool isTurning() const { return m_timer.isActive(); }

    QSize sizeHint() const override { return {m_side, m_side}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_side;
    int m_angle = 0;
    QTimer m_timer;
};

} // namespace velbrook

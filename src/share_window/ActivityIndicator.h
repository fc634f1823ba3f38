#pragma once

#include <QTimer>
#include <QWidget>

namespace velbrook {

// The spinning wheel of work under way. It turns only while it is on screen.
class ActivityIndicator final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivityIndicator)

public:
    explicit ActivityIndicator(int side, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_side, m_side}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static constexpr int spokes = 12;

    int m_side;
    int m_step = 0;
    QTimer m_timer;
};

} // namespace velbrook

#pragma once

#include <QWidget>

namespace velbrook {

// The brand logo in a square of `side` pixels. The artwork carries a margin around the
// mark; the view draws it 1.28 times its side, moved up and to the left, and crops it
// to the square, so the mark fills the square.
class VelbrookLogo final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VelbrookLogo)

public:
    explicit VelbrookLogo(int side, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_side;
};

} // namespace velbrook

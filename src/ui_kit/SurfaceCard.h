#pragma once

#include <QWidget>

class QVBoxLayout;

namespace velbrook {

// A raised panel: the surface colour in a rounded rectangle (radius 12) with a 1 px
// stroke, its content padded by the caller's choice on every edge.
class SurfaceCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SurfaceCard)

public:
    explicit SurfaceCard(int padding, QWidget *parent = nullptr);

    // Where the card's content goes.
    QVBoxLayout *contentLayout() const { return m_layout; }

    static constexpr qreal cornerRadius = 12;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};

} // namespace velbrook

#pragma once

#include "ui_kit/Palette.h"

#include <QWidget>

namespace velbrook {

// A filled dot of `side` pixels in one of the kit's colours.
class StatusDot final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusDot)

public:
    StatusDot(PaletteColor color, int side, QWidget *parent = nullptr);

    PaletteColor color() const { return m_color; }
    void setColor(PaletteColor color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PaletteColor m_color;
    int m_side;
};

} // namespace velbrook

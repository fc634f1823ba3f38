#pragma once

#include "ui_kit/Palette.h"

#include <QWidget>

namespace velbrook {

// One symbol in one of the kit's colours, in a square of `side` pixels; the colour is
// taken from the palette each time it is drawn.
class SymbolLabel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SymbolLabel)

public:
    SymbolLabel(const QString &name, PaletteColor color, int side, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    void setColor(PaletteColor color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    PaletteColor m_color;
    int m_side;
};

} // namespace velbrook

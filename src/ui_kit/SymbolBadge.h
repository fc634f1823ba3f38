#pragma once

#include "ui_kit/Palette.h"

#include <QWidget>

namespace velbrook {

// A symbol on a rounded square of its own colour at 0.14: the mark at the head of a sheet.
class SymbolBadge final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SymbolBadge)

public:
    // `side` is the square's, `symbolSide` the symbol's.
    SymbolBadge(const QString &name, PaletteColor color, int side, int symbolSide, QWidget *parent = nullptr);

    QString name() const { return m_name; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    PaletteColor m_color;
    int m_side;
    int m_symbolSide;
};

} // namespace velbrook

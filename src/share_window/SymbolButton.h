#pragma once

#include "ui_kit/Palette.h"

#include <QAbstractButton>

namespace velbrook {

// A button that is only a symbol, in one of the kit's colours: brighter under the
// pointer, faded while disabled. It takes no keyboard focus; the window gives it a key.
class SymbolButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SymbolButton)

public:
    SymbolButton(const QString &symbol, PaletteColor color, int side, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_symbol;
    PaletteColor m_color;
    int m_side;
};

} // namespace velbrook

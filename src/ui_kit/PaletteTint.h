#pragma once

#include "ui_kit/Palette.h"

#include <QObject>

class QWidget;

namespace velbrook {

// Keeps a widget's text (its WindowText) at one of the kit's colours, worked out again
// from the palette it inherits whenever that palette changes, for widgets such as
// QLabel that draw with their palette and cannot ask the kit while painting.
class PaletteTint final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaletteTint)

public:
    // Replaces an earlier tint of the same widget.
    static void apply(QWidget *widget, PaletteColor color);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PaletteTint(QWidget *widget, PaletteColor color);
    void refresh();

    QWidget *m_widget;
    PaletteColor m_color;
};

} // namespace velbrook

/*
 * A one-pixel-high widget that stretches across its parent and paints a line from the indent to
 * its right edge.
 */
#include "app/session_files/views/RowDivider.h"

#include "ui_kit/Palette.h"

#include <QPainter>

namespace velbrook {

RowDivider::RowDivider(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("divider"));
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // std::max keeps the width at zero when the widget is narrower than the indent.
    painter.fillRect(QRect(indent, 0, std::max(0, width() - indent), 1),
                     Palette::color(PaletteColor::stroke, palette()));
}

} // namespace velbrook

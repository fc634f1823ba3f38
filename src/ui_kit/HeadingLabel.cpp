/*
 * A QLabel that shows its text as literal characters in a kit text style and colour, and that
 * registers the kit's accessibility factory so it is reported as a heading.
 */
#include "ui_kit/HeadingLabel.h"

#include "ui_kit/KitAccessibility.h"
#include "ui_kit/PaletteTint.h"

namespace velbrook {

HeadingLabel::HeadingLabel(const QString &text, TextStyle style, PaletteColor color, QWidget *parent)
    : QLabel(parent)
{
    KitAccessibility::install();
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setText(text);
    setFont(Typography::font(style));
    PaletteTint::apply(this, color);
}

} // namespace velbrook

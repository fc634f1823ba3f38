#pragma once

#include "ui_kit/Palette.h"
#include "ui_kit/Typography.h"

#include <QString>

class QLabel;
class QWidget;

namespace velbrook {

// Outside text (names, messages from the service) must show as it is: a QLabel would
// otherwise take "<b>" for markup and a button would take "&" for a shortcut marker.
class PlainText final {
public:
    PlainText() = delete;

    static QLabel *label(const QString &text, QWidget *parent = nullptr);
    // In a text style and one of the kit's colours, which follows the palette.
    static QLabel *label(const QString &text, TextStyle style, PaletteColor color, QWidget *parent = nullptr);

    // For button, action and menu texts: every "&" doubled, so it shows as itself.
    static QString escapedForAction(const QString &text);

    // A tooltip that shows `text` as it is: Qt would draw a tooltip that looks like
    // markup ("<b>x</b>") as rich text. toolTip() and the accessible description keep
    // the text itself; only the shown tip is escaped.
    static void setToolTip(QWidget &widget, const QString &text);
};

} // namespace velbrook

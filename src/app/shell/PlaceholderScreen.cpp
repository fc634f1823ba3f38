/*
 * Builds a page with the given object name and a title heading inside 28-pixel margins. A stretch
 * below the heading keeps it pinned to the top.
 */
#include "app/shell/PlaceholderScreen.h"

#include "ui_kit/PlainText.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velbrook {

PlaceholderScreen::PlaceholderScreen(const QString &name, const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(name);
    auto *heading = PlainText::label(title, TextStyle::title, PaletteColor::primaryText);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->addWidget(heading);
    layout->addStretch(1);
}

} // namespace velbrook

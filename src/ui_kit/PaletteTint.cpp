#include "ui_kit/PaletteTint.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace velbrook {

PaletteTint::PaletteTint(QWidget *widget, PaletteColor color)
    : QObject(widget), m_widget(widget), m_color(color)
{
    // A widget draws its text in its foreground role, which follows the background role it
    // inherits: inside a button that is ButtonText, and the tint would go unseen.
    widget->setForegroundRole(QPalette::WindowText);
    widget->installEventFilter(this);
    refresh();
}

void PaletteTint::apply(QWidget *widget, PaletteColor color)
{
    if (auto *existing = widget->findChild<PaletteTint *>(QString(), Qt::FindDirectChildrenOnly)) {
        existing->m_color = color;
        existing->refresh();
        return;
    }
    new PaletteTint(widget, color);
}

bool PaletteTint::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget &&
        (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)) {
        refresh();
    }
    return false;
}

void PaletteTint::refresh()
{
    // The widget's own WindowText is ours; the colour is worked out from what it inherits.
    const QWidget *parent = m_widget->parentWidget();
    const QPalette inherited = parent ? parent->palette() : QApplication::palette(m_widget);
    const QColor color = Palette::color(m_color, inherited);
    QPalette own = m_widget->palette();
    if (own.color(QPalette::Active, QPalette::WindowText) == color &&
        own.color(QPalette::Inactive, QPalette::WindowText) == color) {
        return; // also ends the PaletteChange that setPalette below sends back
    }
    own.setColor(QPalette::Active, QPalette::WindowText, color);
    own.setColor(QPalette::Inactive, QPalette::WindowText, color);
    m_widget->setPalette(own);
}

} // namespace velbrook

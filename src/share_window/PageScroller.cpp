#include "share_window/PageScroller.h"

#include <QPointer>
#include <QTimer>

namespace velbrook {

PageScroller::PageScroller(QWidget *page, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window's background shows through.
    viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    setWidget(page);
    setFocusPolicy(Qt::NoFocus);
}

void PageScroller::revealFocus(const QList<QWidget *> &widgets)
{
    QList<QPointer<QWidget>> shown(widgets.begin(), widgets.end());
    QTimer::singleShot(0, this, [this, shown] {
        QList<QPointer<QWidget>> order = shown;
        order.append(page()->focusWidget());
        for (const QPointer<QWidget> &widget : std::as_const(order)) {
            if (widget && widget->isVisible()) {
                ensureWidgetVisible(widget, 0, 20);
            }
        }
    });
}

} // namespace velbrook

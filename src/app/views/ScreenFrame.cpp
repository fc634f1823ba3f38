/*
 * Wraps a screen in a frameless scroll area whose page holds one padded, width-capped column,
 * pushed left by a trailing stretch. The caller fills the column through the layout that install
 * returns.
 */
#include "app/views/ScreenFrame.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velbrook {

QVBoxLayout *ScreenFrame::install(QWidget *screen, const QString &scrollName, int maximumWidth)
{
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("screenColumn"));
    column->setMaximumWidth(maximumWidth);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(padding, padding, padding, padding);

    auto *page = new QWidget;
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 against the trailing stretch 0 gives the column all spare width up to its maximum;
    // past that the stretch takes the rest, keeping the column on the left.
    pageLayout->addWidget(column, 1);
    pageLayout->addStretch(0);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(scrollName);
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable, so the page follows the viewport's width instead of keeping its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    scroll->viewport()->setBackgroundRole(QPalette::Window);
    scroll->viewport()->setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    return stack;
}

} // namespace velbrook

#include "share_window/PageScroller.h"

#include <QEvent>
#include <QLineEdit>
#include <QScrollBar>

namespace velbrook {

PageScroller::PageScroller(QWidget *page, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window's background shows through.
    viewport()->setAutoFillBackground(false);
    setWidget(page);
    // After setWidget(), which turns it on.
    page->setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    watchFields();
    // A timer, not a queued call: it fires once every posted layout request has been
    // handled, the scroller's resizing of its page among them.
    m_reveal.setSingleShot(true);
    m_reveal.setInterval(0);
    connect(&m_reveal, &QTimer::timeout, this, [this] {
        if (m_revealing && m_revealing->isVisible()) {
            ensureWidgetVisible(m_revealing, 0, 20);
        }
    });
}

void PageScroller::reveal(QWidget *widget)
{
    for (QWidget *around = widget->parentWidget(); around; around = around->parentWidget()) {
        if (auto *scroller = qobject_cast<PageScroller *>(around)) {
            scroller->m_revealing = widget;
            scroller->m_reveal.start();
            return;
        }
    }
}

void PageScroller::setPreferredHeight(int height)
{
    m_preferredHeight = height;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setMinimumHeight(height);
    updateGeometry();
}

void PageScroller::scrollToTop()
{
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

QSize PageScroller::sizeHint() const
{
    const QSize full = QScrollArea::sizeHint();
    return m_preferredHeight < 0 ? full : QSize(full.width(), m_preferredHeight);
}

QSize PageScroller::minimumSizeHint() const
{
    // QAbstractScrollArea asks for room for both scroll bars, more than a row of a list.
    const QSize least = QScrollArea::minimumSizeHint();
    return m_preferredHeight < 0 ? least : QSize(least.width(), m_preferredHeight);
}

void PageScroller::watchFields()
{
    for (QLineEdit *field : page()->findChildren<QLineEdit *>()) {
        field->removeEventFilter(this);
        field->installEventFilter(this);
    }
}

bool PageScroller::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        if (auto *field = qobject_cast<QLineEdit *>(watched); field && page()->isAncestorOf(field)) {
            ensureWidgetVisible(field, 0, 20);
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace velbrook

#pragma once

#include <QScrollArea>

namespace velbrook {

// Holds one page of the window. A page taller than the window scrolls instead of being
// cut short (the window may be as small as 440 × 320); its width follows the window.
class PageScroller final : public QScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageScroller)

public:
    explicit PageScroller(QWidget *page, QWidget *parent = nullptr);

    QWidget *page() const { return widget(); }

    // Brings `widgets` into view, then the page's focus widget, once the page has its
    // size: the focus wins where not all fit.
    void revealFocus(const QList<QWidget *> &widgets = {});
};

} // namespace velbrook

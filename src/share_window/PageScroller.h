#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QTimer>

namespace velbrook {

// Holds one page of the window, or one list inside a page. What is taller than its room
// scrolls instead of being cut short (the window may be as small as 440 × 320); its width
// follows the room it has.
//
// A line edit inside that is out of view comes into view as soon as the user types into
// it: a page opens at its top, with the keyboard already in its first field.
class PageScroller final : public QScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageScroller)

public:
    explicit PageScroller(QWidget *page, QWidget *parent = nullptr);

    QWidget *page() const { return widget(); }

    // A list inside a page asks for `height` only, whatever its rows would fill: the page
    // around it then keeps its own controls in view and gives the list the rest.
    void setPreferredHeight(int height);

    void scrollToTop();

    // Brings `widget` into view in the nearest scroller around it, once the layouts have
    // caught up with what just changed: a banner shown a moment ago has no place yet.
    static void reveal(QWidget *widget);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchFields();

    int m_preferredHeight = -1;
    QPointer<QWidget> m_revealing;
    QTimer m_reveal;
};

} // namespace velbrook

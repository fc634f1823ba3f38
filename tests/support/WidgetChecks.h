#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QWidget>

// What every screen must hold as a user sees it, checked on the real widgets.
namespace velbrook::test {

// Every label is plain text (outside text never becomes markup), and none is cut short.
inline void verifyPlainAndUnclipped(const QWidget &screen)
{
    for (const QLabel *label : screen.findChildren<QLabel *>()) {
        if (!label->isVisibleTo(&screen)) {
            continue;
        }
        QCOMPARE(label->textFormat(), Qt::PlainText);
        if (label->wordWrap()) {
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        } else {
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
    }
}

// Tab, starting at `from`, reaches `target` over controls a user can reach.
inline bool tabReaches(QWidget *from, const QWidget *target)
{
    QWidget *current = from;
    for (int steps = 0; steps < 100; ++steps) {
        current = current->nextInFocusChain();
        if (current == from) {
            return false;
        }
        if (current == target) {
            return current->isVisible() && current->isEnabled() && (current->focusPolicy() & Qt::TabFocus);
        }
    }
    return false;
}

} // namespace velbrook::test

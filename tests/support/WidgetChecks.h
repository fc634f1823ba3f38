#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include <cstdlib>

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

// What the tooltip of `widget` shows when the pointer rests on it, as the tip's label
// draws it: rich text where Qt takes the text for markup, the characters otherwise.
inline QString shownToolTip(QWidget *widget)
{
    QToolTip::hideText();
    const QPoint centre = widget->rect().center();
    QHelpEvent help(QEvent::ToolTip, centre, widget->mapToGlobal(centre));
    QApplication::sendEvent(widget, &help);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *tip = qobject_cast<QLabel *>(window);
        if (tip && window->objectName() == QStringLiteral("qtooltip_label") && tip->isVisible()) {
            QTextDocument drawn;
            if (tip->textFormat() == Qt::RichText ||
                (tip->textFormat() == Qt::AutoText && Qt::mightBeRichText(tip->text()))) {
                drawn.setHtml(tip->text());
            } else {
                drawn.setPlainText(tip->text());
            }
            return drawn.toPlainText();
        }
    }
    return {};
}

// The colour `button`'s icon is drawn in while the button is on: its most opaque pixel.
inline QColor iconInk(const QAbstractButton &button)
{
    const QImage image = button.icon()
                             .pixmap(button.iconSize(), QIcon::Normal)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    QColor strongest(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() > strongest.alpha()) {
                strongest = image.pixelColor(x, y);
            }
        }
    }
    return strongest;
}

// Whether two colours are the same to the eye (antialiasing and rounding aside).
inline bool sameColour(const QColor &a, const QColor &b)
{
    return a.alpha() > 0 && std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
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

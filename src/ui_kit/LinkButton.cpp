/*
 * A QAbstractButton painted by hand as link text. The size hint is the text's advance and line
 * height plus a 2 px margin on every side. Enter and leave events toggle the underline, and
 * paintEvent draws the text inside that margin, with the style's focus frame when the button has
 * focus.
 */
#include "ui_kit/LinkButton.h"

#include "ui_kit/Palette.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace velbrook {

LinkButton::LinkButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const
{
    // Measured with the widget's font; the hover underline does not change the advance. For
    // example, text 60 px wide and 16 px high gives 64×20.
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()), metrics.height()) +
           QSize(2 * focusMargin, 2 * focusMargin);
}

void LinkButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LinkButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor color = Palette::color(PaletteColor::accent, palette());
    if (!isEnabled()) {
        // When disabled, the link is the accent at 0.45 alpha and has no underline even under the
        // pointer.
        color = Palette::withOpacity(color, 0.45);
    }
    QFont shown = font();
    shown.setUnderline(m_hovered && isEnabled());
    painter.setFont(shown);
    painter.setPen(color);
    // The margin keeps the text clear of the focus frame, which initFrom sizes to the whole widget
    // rect.
    const QRect textRect = rect().adjusted(focusMargin, focusMargin, -focusMargin, -focusMargin);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

} // namespace velbrook

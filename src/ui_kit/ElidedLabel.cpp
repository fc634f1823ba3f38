/*
 * Paints one line of text, shortened in the middle to the contents width each time it paints. It
 * uses a chosen palette colour, or the window text colour, and the full text stays the tooltip and
 * the accessible name.
 */
#include "ui_kit/ElidedLabel.h"

#include "ui_kit/PlainText.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace velbrook {

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QWidget(parent)
{
    // The height is fixed, one line at the font's height, as sizeHint gives it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(text);
}

void ElidedLabel::setText(const QString &text)
{
    m_text = text;
    PlainText::setToolTip(*this, text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedLabel::setColor(std::optional<PaletteColor> color)
{
    m_color = color;
    update();
}

QString ElidedLabel::displayedText() const
{
    // In fractional pixels: the whole-pixel width of the text can be a little short of it,
    // which would shorten a text at exactly its own width.
    return QFontMetricsF(font()).elidedText(m_text, Qt::ElideMiddle, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))),
            static_cast<int>(std::ceil(metrics.height()))};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QSize full = sizeHint();
    // The height stays that of a full line, while the width can drop to roughly three characters.
    return {std::min(full.width(), fontMetrics().horizontalAdvance(QStringLiteral("M…M"))), full.height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_color ? Palette::color(*m_color, palette()) : palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, displayedText());
}

void ElidedLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // A font change alters both size hints, so the layout is told to query them again.
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

} // namespace velbrook

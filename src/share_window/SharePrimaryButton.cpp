/*
 * Draws the main action button itself: demi-bold text, a fixed height of 30, and a width of the
 * text plus 16 on each side. minimumSizeHint returns sizeHint, so layouts never squeeze it.
 * paintEvent fills a rounded shape in the accent colour, darker while pressed and faded while
 * disabled. It adds a ring while the button has focus, then draws the text centred in a fixed dark
 * ink.
 */
#include "share_window/SharePrimaryButton.h"

#include "ui_kit/Palette.h"

#include <QPainter>
#include <QPainterPath>

namespace velbrook {

namespace {
constexpr qreal cornerRadius = 7;
constexpr int horizontalPadding = 16;
constexpr int buttonHeight = 30;
// The same dark ink on the gold in both looks: light text on it would be too faint.
const QColor inkColor(0x1e, 0x1a, 0x15);
} // namespace

SharePrimaryButton::SharePrimaryButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    setFont(bold);
    setCursor(Qt::PointingHandCursor);
}

QSize SharePrimaryButton::sizeHint() const
{
    // Example: text 80 pixels wide gives a hint of 112 by 30.
    return {fontMetrics().horizontalAdvance(text()) + 2 * horizontalPadding, buttonHeight};
}

void SharePrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1.5 inset leaves room for the 1.5-wide focus stroke, which is centred on the path, so
    // the ring is not clipped at the widget's edges.
    const QRectF outline = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath shape;
    shape.addRoundedRect(outline, cornerRadius, cornerRadius);

    QColor fill = Palette::color(PaletteColor::accent, palette());
    if (isDown()) {
        // Factor 115 makes the pressed fill about 15% darker.
        fill = fill.darker(115);
    }
    QColor ink = inkColor;
    // Fading comes after the pressed darkening, so a disabled button fades from whichever fill it
    // had.
    if (!isEnabled()) {
        fill = Palette::withOpacity(fill, 0.4);
        ink = Palette::withOpacity(ink, 0.45);
    }
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        painter.strokePath(
            shape,
            QPen(Palette::withOpacity(Palette::color(PaletteColor::primaryText, palette()), 0.55), 1.5));
    }
    painter.setPen(ink);
    // The text is centred in the full rect, not the inset outline, so the inset does not shift it.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace velbrook

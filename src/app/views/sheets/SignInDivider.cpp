/*
 * Draws a centred, capitalised caption with a one-pixel rule on each side. The layout centres the
 * fixed-size label between two equal stretches, and paintEvent then reads the label's resulting
 * geometry to fill the space left and right of it, keeping a gap of `spacing` pixels from the
 * text.
 */
#include "app/views/sheets/SignInDivider.h"

#include "ui_kit/Palette.h"
#include "ui_kit/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace velbrook {

SignInDivider::SignInDivider(const QString &label, QWidget *parent)
    : QWidget(parent),
      m_label(PlainText::label(label.toUpper(), TextStyle::caption2, PaletteColor::tertiaryText))
{
    m_label->setObjectName(QStringLiteral("dividerLabel"));
    QFont font = Typography::font(TextStyle::caption2, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_label->setFont(font);
    // A fixed size keeps the label at its text's width, so the two stretches, not the label, take
    // all the spare room.
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(m_label);
    layout->addStretch(1);
}

QString SignInDivider::shownLabel() const
{
    return m_label->text();
}

void SignInDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor rule = Palette::withOpacity(Palette::color(PaletteColor::tertiaryText, palette()), 0.35);
    const QRect label = m_label->geometry();
    const int y = label.center().y();
    // The rule sits at the label's vertical centre. std::max clamps narrow widths: with
    // label.left() at 6 and spacing 10 the width would be -4, so it becomes 0 and nothing is
    // drawn.
    painter.fillRect(QRect(0, y, std::max(0, label.left() - spacing), 1), rule);
    // QRect::right() is left + width - 1, hence the +1 to step past the label's last pixel before
    // adding the gap.
    const int right = label.right() + 1 + spacing;
    painter.fillRect(QRect(right, y, std::max(0, width() - right), 1), rule);
}

} // namespace velbrook

/*
 * Draws a step heading. The title and explanation are ordinary labels in a vertical layout, and
 * the step number is painted by hand as a disc in that layout's left margin. Both the margin and
 * the minimum height come from badgeSide, so the disc has room beside the text.
 */
#include "share_window/ShareStepHeader.h"

#include "ui_kit/Palette.h"
#include "ui_kit/PlainText.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace velbrook {

namespace {
// The disc's diameter. With spacing, the texts start 24 + 12 = 36 pixels from the left edge.
constexpr int badgeSide = 24;
constexpr int spacing = 12;
} // namespace

ShareStepHeader::ShareStepHeader(const QString &number, const QString &title, const QString &detail,
                                 QWidget *parent)
    : QWidget(parent), m_number(number)
{
    auto *texts = new QVBoxLayout(this);
    // The badge is drawn in the margin on the left.
    texts->setContentsMargins(badgeSide + spacing, 0, 0, 0);
    texts->setSpacing(3);
    QLabel *titleLabel = PlainText::label(title, TextStyle::title3, PaletteColor::primaryText);
    titleLabel->setFont(Typography::font(TextStyle::title3, QFont::DemiBold));
    titleLabel->setWordWrap(true);
    titleLabel->setObjectName(QStringLiteral("stepTitle"));
    QLabel *detailLabel = PlainText::label(detail, TextStyle::caption, PaletteColor::secondaryText);
    detailLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    texts->addWidget(detailLabel);
    setAccessibleName(title);
    // A short heading could be less tall than the disc; this keeps the whole disc inside the
    // widget.
    setMinimumHeight(badgeSide);
}

void ShareStepHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF badge(0, 0, badgeSide, badgeSide);
    painter.setPen(Qt::NoPen);
    // The disc takes the primary text colour and the number takes the window background colour, so
    // the pair contrasts under whichever palette is active.
    painter.setBrush(Palette::color(PaletteColor::primaryText, palette()));
    painter.drawEllipse(badge);
    painter.setPen(Palette::color(PaletteColor::windowBackground, palette()));
    painter.setFont(Typography::font(TextStyle::caption, QFont::Bold));
    painter.drawText(badge, Qt::AlignCenter, m_number);
}

} // namespace velbrook

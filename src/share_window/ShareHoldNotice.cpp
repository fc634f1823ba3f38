/*
 * Builds the notice that files of a session held for payment stay private until it is paid: a lock
 * symbol and wrapping text, both in the warning colour. paintEvent fills the whole widget with a
 * rounded rectangle of radius 9 in the warning colour at 10% opacity. The child labels draw over
 * that tint.
 */
#include "share_window/ShareHoldNotice.h"

#include "share_extension/ShareStrings.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace velbrook {

ShareHoldNotice::ShareHoldNotice(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    row->addWidget(new SymbolLabel(QStringLiteral("lock.shield.fill"), PaletteColor::warning, 14), 0,
                   Qt::AlignTop);
    QLabel *text =
        PlainText::label(ShareStrings::heldForPaymentNotice(), TextStyle::callout, PaletteColor::warning);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    // The accessible name repeats the notice text, so the notice is announced as a whole.
    setAccessibleName(ShareStrings::heldForPaymentNotice());
}

void ShareHoldNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 9, 9);
    // The tint reads the warning colour through the widget's palette, so it follows the current
    // palette.
    painter.fillPath(shape, Palette::withOpacity(Palette::color(PaletteColor::warning, palette()), 0.1));
}

} // namespace velbrook

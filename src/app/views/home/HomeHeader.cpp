/*
 * Lays out the home header as a wrapping headline and explanation beside the Finder-ready badge.
 * Its background is painted as a rounded card filled with a horizontal gradient and outlined by a
 * one-pixel stroke. The gradient runs from the surface colour at the left edge to the window
 * colour moved 8% toward the accent at the right.
 */
#include "app/views/home/HomeHeader.h"

#include "app/views/ViewStrings.h"
#include "app/views/components/FinderReadyBadge.h"
#include "ui_kit/Palette.h"
#include "ui_kit/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velbrook {

HomeHeader::HomeHeader(QWidget *parent) : QWidget(parent), m_badge(new FinderReadyBadge)
{
    setObjectName(QStringLiteral("homeHeader"));
    // With the Maximum vertical policy the header stays at its content height instead of
    // stretching in the home column.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    QLabel *headline =
        PlainText::label(ViewStrings::homeHeadline(), TextStyle::title, PaletteColor::primaryText);
    headline->setObjectName(QStringLiteral("homeHeadline"));
    headline->setWordWrap(true);
    QLabel *explanation =
        PlainText::label(ViewStrings::homeExplanation(), TextStyle::body, PaletteColor::secondaryText);
    explanation->setObjectName(QStringLiteral("homeExplanation"));
    explanation->setWordWrap(true);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(headline);
    texts->addWidget(explanation);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    layout->addLayout(texts, 1);
    layout->addSpacing(20);
    // The texts take all remaining width at stretch 1. The badge keeps its own size and is centred
    // vertically beside them.
    layout->addWidget(m_badge, 0, Qt::AlignVCenter);
}

void HomeHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel stroke on whole pixels, so the outline stays
    // sharp and inside the widget.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outline, cornerRadius, cornerRadius);
    QLinearGradient band(outline.topLeft(), outline.topRight());
    band.setColorAt(0, Palette::color(PaletteColor::surface, palette()));
    // The accent's hint laid over the window colour beforehand: a band between two opaque
    // colours shows no streaks where one with a fading alpha would.
    const QColor window = Palette::color(PaletteColor::windowBackground, palette());
    const QColor accent = Palette::color(PaletteColor::accent, palette());
    constexpr qreal hint = 0.08;
    // Each channel is window + 0.08 × (accent − window). For example, a window red of 1.0 and an
    // accent red of 0.0 give 0.92.
    band.setColorAt(1, QColor::fromRgbF(window.redF() + hint * (accent.redF() - window.redF()),
                                        window.greenF() + hint * (accent.greenF() - window.greenF()),
                                        window.blueF() + hint * (accent.blueF() - window.blueF())));
    painter.fillPath(shape, band);
    painter.strokePath(shape, QPen(Palette::color(PaletteColor::stroke, palette()), 1));
}

} // namespace velbrook

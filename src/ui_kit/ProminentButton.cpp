/*
 * A QPushButton that owns an ActivitySpinner child. setTitle and setBusy store state, and
 * refreshContent swaps between showing the title text and showing the centred spinner. sizeHint
 * measures m_title, so busy and idle take the same width. refreshPalette rebuilds the Button,
 * ButtonText and WindowText colours from the inherited palette whenever a palette or parent change
 * arrives.
 */
#include "ui_kit/ProminentButton.h"

#include "ui_kit/ActivitySpinner.h"
#include "ui_kit/Palette.h"
#include "ui_kit/Typography.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>

namespace velbrook {

namespace {
// The width floor, whatever the title.
constexpr int narrowest = 96;
}

ProminentButton::ProminentButton(const QString &title, QWidget *parent)
    : QPushButton(parent), m_spinner(new ActivitySpinner(14, this))
{
    // autoDefault is also turned off, because an auto-default button in a dialog becomes the
    // default while it has focus.
    setAutoDefault(false);
    setDefault(false);
    setFont(Typography::font(TextStyle::body, QFont::DemiBold));
    m_spinner->hide();
    setTitle(title);
    refreshPalette();
}

void ProminentButton::setTitle(const QString &title)
{
    m_title = title;
    setAccessibleName(title);
    refreshContent();
}

void ProminentButton::setBusy(bool busy)
{
    // Setting the same value again does nothing, which avoids a needless re-layout.
    if (busy != m_busy) {
        m_busy = busy;
        refreshContent();
    }
}

void ProminentButton::refreshContent()
{
    // The text is emptied while busy so it is not drawn under the spinner; sizeHint still measures
    // m_title.
    setText(m_busy ? QString() : m_title);
    m_spinner->setVisible(m_busy);
    // QPushButton's own hint depends on its text, so the layout must ask again.
    updateGeometry();
}

QSize ProminentButton::sizeHint() const
{
    // As wide as the title, busy or not.
    QSize hint = QPushButton::sizeHint();
    // There are 16 px on each side of the title; a 60 px title gives 92, which the floor raises to
    // 96.
    const int titleWidth = fontMetrics().horizontalAdvance(m_title) + 2 * 16;
    hint.setWidth(std::max({hint.width(), titleWidth, narrowest}));
    hint.setHeight(std::max(hint.height(), 28));
    return hint;
}

void ProminentButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    const QSize spinner = m_spinner->sizeHint();
    // The spinner is centred at its own hint size and recomputed on every resize, so busy mode
    // works at any button size.
    m_spinner->setGeometry(
        QRect(QPoint((width() - spinner.width()) / 2, (height() - spinner.height()) / 2), spinner));
}

void ProminentButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // The base handler runs first, then the colours are rebuilt from the new palette or parent.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        refreshPalette();
    }
}

void ProminentButton::refreshPalette()
{
    // Worked out from the palette the button inherits, so a switch to dark follows.
    const QWidget *parent = parentWidget();
    const QPalette inherited = parent ? parent->palette() : QApplication::palette(this);
    const QColor accent = Palette::color(PaletteColor::accent, inherited);
    const QColor window = inherited.color(QPalette::Window);
    // Blends a colour opaquely over the window colour; share 0.35 gives 35% accent and 65% window.
    const auto mixed = [&window](const QColor &color, float share) {
        return QColor::fromRgbF(share * color.redF() + (1 - share) * window.redF(),
                                share * color.greenF() + (1 - share) * window.greenF(),
                                share * color.blueF() + (1 - share) * window.blueF());
    };
    // Disabled reads as such in light and in dark: a faint fill and faint text.
    const QColor faded = mixed(accent, 0.35f);
    // For example, on a black window this gives a grey of 0.55, and on a white window it stays
    // white while the faded fill still differs.
    const QColor fadedText = mixed(Qt::white, 0.55f);
    QPalette own = palette();
    QPalette wanted = own;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        wanted.setColor(group, QPalette::Button, accent);
        wanted.setColor(group, QPalette::ButtonText, Qt::white);
        wanted.setColor(group, QPalette::WindowText, Qt::white);
    }
    wanted.setColor(QPalette::Disabled, QPalette::Button, faded);
    wanted.setColor(QPalette::Disabled, QPalette::ButtonText, fadedText);
    wanted.setColor(QPalette::Disabled, QPalette::WindowText, fadedText);
    if (wanted == own) {
        return; // also ends the PaletteChange that setPalette below sends back
    }
    setPalette(wanted);
}

} // namespace velbrook

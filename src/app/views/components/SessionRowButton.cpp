#include "app/views/components/SessionRowButton.h"

#include "app/views/components/SessionRow.h"
#include "ui_kit/Palette.h"
#include "ui_kit/SurfaceCard.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velbrook {

namespace {

QPainterPath cardShape(const QRectF &rect)
{
    QPainterPath shape;
    shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), SurfaceCard::cornerRadius,
                         SurfaceCard::cornerRadius);
    return shape;
}

// Drawn above the card (children paint over their parent), and blind to the pointer so
// the card's own tooltips still show.
class HoverOutline final : public QWidget {
public:
    explicit HoverOutline(const SessionRowButton *button, QWidget *parent) : QWidget(parent), m_button(button)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal opacity = m_button->outlineOpacity();
        if (opacity <= 0) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Palette::withOpacity(Palette::color(PaletteColor::accent, palette()), opacity), 1);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.strokePath(cardShape(rect()), pen);
    }

private:
    const SessionRowButton *m_button;
};

} // namespace

SessionRowButton::SessionRowButton(SessionRow *row, QWidget *parent)
    : QAbstractButton(parent), m_row(row), m_outline(nullptr)
{
    setObjectName(QStringLiteral("sessionRowButton"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_row);
    m_outline = new HoverOutline(this, this);
    m_outline->raise();
    setAccessibleName(m_row->accessibleName());
    connect(this, &QAbstractButton::pressed, this, [this] { followPressed(true); });
    connect(this, &QAbstractButton::released, this, [this] { followPressed(false); });
}

qreal SessionRowButton::outlineOpacity() const
{
    if (m_focusShown && hasFocus()) {
        return 1;
    }
    return m_isHovered ? hoverOpacity : 0;
}

void SessionRowButton::setSession(const EligibleSession &session)
{
    m_row->setSession(session);
    setAccessibleName(m_row->accessibleName());
}

void SessionRowButton::paintEvent(QPaintEvent *)
{
    // The card and the outline are children and paint themselves.
}

void SessionRowButton::resizeEvent(QResizeEvent *event)
{
    m_outline->setGeometry(rect());
    QAbstractButton::resizeEvent(event);
}

void SessionRowButton::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void SessionRowButton::leaveEvent(QEvent *event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void SessionRowButton::focusInEvent(QFocusEvent *event)
{
    // Only focus that the keyboard moved here is drawn: the first card of a list takes focus
    // whenever the window opens, and a click shows where the pointer is already.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        m_focusShown = true;
    } else if (event->reason() != Qt::ActiveWindowFocusReason) {
        m_focusShown = false;
    }
    m_outline->update();
    QAbstractButton::focusInEvent(event);
}

void SessionRowButton::focusOutEvent(QFocusEvent *event)
{
    m_outline->update();
    QAbstractButton::focusOutEvent(event);
}

bool SessionRowButton::hitButton(const QPoint &position) const
{
    return cardShape(rect()).contains(position);
}

void SessionRowButton::setHovered(bool hovered)
{
    if (hovered != m_isHovered) {
        m_isHovered = hovered;
        m_outline->update();
    }
}

void SessionRowButton::followPressed(bool pressed)
{
    // An effect costs a render to an offscreen buffer: only while pressed.
    if (pressed && !m_dimming) {
        m_dimming = new QGraphicsOpacityEffect(this);
        m_dimming->setOpacity(pressedOpacity);
        setGraphicsEffect(m_dimming);
    } else if (!pressed && m_dimming) {
        setGraphicsEffect(nullptr); // deletes the effect
        m_dimming = nullptr;
    }
}

} // namespace velbrook

#include "app/session_files/views/PreviewPositionSlider.h"

#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cstdlib>

namespace velbrook {

PreviewPositionSlider::PreviewPositionSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    m_interval.setSingleShot(true);
    m_interval.setInterval(seekIntervalMs);
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleTimeoutMs);
    // Every move of the user's (a drag step, a key, the wheel, the jump of a press on the
    // groove) comes as an action; the player's positions set the value and trigger none.
    connect(this, &QAbstractSlider::actionTriggered, this, &PreviewPositionSlider::request);
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        m_interval.stop();
        sendPending();
    });
    connect(&m_interval, &QTimer::timeout, this, &PreviewPositionSlider::sendPending);
    connect(&m_settle, &QTimer::timeout, this, [this] { m_awaitedArrival.reset(); });
}

void PreviewPositionSlider::follow(int milliseconds)
{
    // Nor does the preview's own echo of a seek being sent count as the player's arrival.
    if (isSliderDown() || m_sending) {
        return;
    }
    if (m_awaitedArrival) {
        if (std::abs(milliseconds - *m_awaitedArrival) > arrivalToleranceMs) {
            return;
        }
        m_awaitedArrival.reset();
        m_settle.stop();
    }
    const QSignalBlocker blocker(this);
    setValue(milliseconds);
}

void PreviewPositionSlider::mousePressEvent(QMouseEvent *event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const auto handleRect = [&] {
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    };
    const QPoint pointer = event->position().toPoint();
    QRect handle = handleRect();
    if (event->button() != Qt::LeftButton || handle.contains(pointer)) {
        QSlider::mousePressEvent(event);
        return;
    }
    // The handle's centre goes to the pointer, along the groove as the style lays the range
    // out; then the press grabs the handle where it now is (at the ends of the groove the
    // handle stops short of the pointer, and a press beside it would step by pages).
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const int span = groove.width() - handle.width();
    const int offset = pointer.x() - groove.x() - handle.width() / 2;
    setSliderPosition(QStyle::sliderValueFromPosition(minimum(), maximum(), offset, span, option.upsideDown));
    handle = handleRect();
    const QPoint grip(std::clamp(pointer.x(), handle.left(), handle.right()),
                      std::clamp(pointer.y(), handle.top(), handle.bottom()));
    const QPointF shift = QPointF(grip - pointer);
    QMouseEvent press(event->type(), QPointF(grip), event->scenePosition() + shift,
                      event->globalPosition() + shift, event->button(), event->buttons(), event->modifiers(),
                      event->pointingDevice());
    QSlider::mousePressEvent(&press);
    event->setAccepted(press.isAccepted());
}

void PreviewPositionSlider::request(int action)
{
    if (action == QAbstractSlider::SliderNoAction) {
        return;
    }
    m_pending = sliderPosition();
    if (!m_interval.isActive()) {
        sendPending();
    }
}

void PreviewPositionSlider::sendPending()
{
    if (!m_pending) {
        return;
    }
    const int position = *std::exchange(m_pending, std::nullopt);
    m_awaitedArrival = position;
    m_settle.start();
    m_interval.start();
    m_sending = true;
    emit seekRequested(position);
    m_sending = false;
}

} // namespace velbrook

#pragma once

#include "foundation/api/EligibleSession.h"

#include <QAbstractButton>

class QGraphicsOpacityEffect;

namespace velbrook {

class SessionRow;

// Makes a session card clickable as a whole: the card's rounded shape takes the pointer,
// a gold outline at half strength shows under the pointer, and the card dims to 0.75
// while pressed. The outline also marks focus that the keyboard moved here, at full strength.
class SessionRowButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionRowButton)

public:
    static constexpr qreal hoverOpacity = 0.5;
    static constexpr qreal pressedOpacity = 0.75;

    // The button takes `row` over.
    explicit SessionRowButton(SessionRow *row, QWidget *parent = nullptr);

    SessionRow *row() const { return m_row; }
    void setSession(const EligibleSession &session);
    bool isHovered() const { return m_isHovered; }
    // The opacity of the outline as drawn now: 0 when none shows.
    qreal outlineOpacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool hitButton(const QPoint &position) const override;

private:
    void setHovered(bool hovered);
    void followPressed(bool pressed);

    SessionRow *m_row;
    QWidget *m_outline;
    QGraphicsOpacityEffect *m_dimming = nullptr;
    bool m_isHovered = false;
    bool m_focusShown = false;
};

} // namespace velbrook

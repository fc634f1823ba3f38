#pragma once

#include <QAbstractButton>

class QHBoxLayout;

namespace velbrook {

// A row that is a button: a surface card (the kit's colours, radius and stroke) whose
// content goes into contentLayout(). Clicks anywhere on it, and Space while it has the
// focus, click it; the stroke turns to the accent under the pointer and with the focus.
class CardButton : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardButton)

public:
    explicit CardButton(int padding, QWidget *parent = nullptr);

    QHBoxLayout *contentLayout() const { return m_layout; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QHBoxLayout *m_layout;
};

} // namespace velbrook

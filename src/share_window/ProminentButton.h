#pragma once

#include <QPushButton>

namespace velbrook {

// The main action of a screen: dark text on the accent colour, drawn the same in light
// and dark, faded while disabled, with a ring while it has the keyboard focus.
class ProminentButton final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProminentButton)

public:
    explicit ProminentButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velbrook

#pragma once

#include <QPushButton>

namespace velbrook {

// The main action of a screen: dark text on the accent colour, drawn the same in light
// and dark, faded while disabled, with a ring while it has the keyboard focus.
class SharePrimaryButton final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SharePrimaryButton)

public:
    explicit SharePrimaryButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velbrook

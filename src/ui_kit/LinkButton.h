#pragma once

#include <QAbstractButton>

namespace velbrook {

// A button drawn as a link: our own text in the accent colour, underlined under the
// pointer, with a focus ring for the keyboard.
class LinkButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkButton)

public:
    explicit LinkButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    static constexpr int focusMargin = 2;
    bool m_hovered = false;
};

} // namespace velbrook

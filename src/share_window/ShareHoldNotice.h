#pragma once

#include <QWidget>

namespace velbrook {

// The files of a session held for payment stay private until it is paid: said in the
// warning colour on a faint warning tint.
class ShareHoldNotice final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareHoldNotice)

public:
    explicit ShareHoldNotice(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velbrook

#pragma once

#include <QWidget>

namespace velbrook {

// The hairline under a row of a file list, in the stroke colour, starting 64 pixels in
// so it lines up with the row's text rather than its icon.
class RowDivider final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RowDivider)

public:
    static constexpr int indent = 64;

    explicit RowDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velbrook

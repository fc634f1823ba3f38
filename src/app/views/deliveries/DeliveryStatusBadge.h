#pragma once

#include "ui_kit/Palette.h"

#include <QWidget>

namespace velbrook {

// The square at the start of a delivery row: the status symbol in its colour on a faint
// tint of the same colour.
class DeliveryStatusBadge final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeliveryStatusBadge)

public:
    static constexpr int side = 38;

    explicit DeliveryStatusBadge(QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    PaletteColor color() const { return m_color; }
    void setStatus(const QString &symbol, PaletteColor color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    PaletteColor m_color = PaletteColor::secondaryText;
};

} // namespace velbrook

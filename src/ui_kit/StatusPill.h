#pragma once

#include "ui_kit/Palette.h"

#include <QWidget>

namespace velbrook {

// A short status word ("UPLOADING") in a capsule: the word in its colour, the same colour
// at 0.12 behind it.
class StatusPill final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusPill)

public:
    StatusPill(const QString &title, PaletteColor color, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    PaletteColor color() const { return m_color; }
    void setTitle(const QString &title);
    void setColor(PaletteColor color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_title;
    PaletteColor m_color;
};

} // namespace velbrook

#pragma once

#include "ui_kit/Palette.h"

#include <QWidget>

#include <optional>

namespace velbrook {

// One line of plain text, shortened in the middle ("Final mix … v3.wav") when it does
// not fit, so a file's start and its extension stay visible; the full text is the
// tooltip and the accessible name.
class ElidedLabel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)

public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // Drawn in the palette's text colour unless given one of the kit's colours.
    void setColor(std::optional<PaletteColor> color);

    // What the current width shows.
    QString displayedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    std::optional<PaletteColor> m_color;
};

} // namespace velbrook

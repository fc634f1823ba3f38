#pragma once

#include "ui_kit/Palette.h"
#include "ui_kit/Typography.h"

#include <QLabel>

namespace velbrook {

// A section's heading: plain text in the kit's style and colour, which screen readers
// list among the page's headings.
class HeadingLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HeadingLabel)

public:
    HeadingLabel(const QString &text, TextStyle style, PaletteColor color, QWidget *parent = nullptr);
};

} // namespace velbrook

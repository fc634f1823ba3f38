#pragma once

#include <QString>

class QVBoxLayout;
class QWidget;

namespace velbrook {

// The frame of a screen of the main window's detail column: a scroll area on the window
// colour around one column, padded by 28 and at most `maximumWidth` wide (the padding
// included), kept on the left of a wider window.
class ScreenFrame final {
public:
    ScreenFrame() = delete;

    static constexpr int padding = 28;

    // Fills `screen` with the frame; the screen's content goes into the returned column.
    static QVBoxLayout *install(QWidget *screen, const QString &scrollName, int maximumWidth);
};

} // namespace velbrook

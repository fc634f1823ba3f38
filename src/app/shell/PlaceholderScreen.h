#pragma once

#include <QWidget>

namespace velbrook {

// A titled empty page, standing in for a screen the window does not have yet.
class PlaceholderScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaceholderScreen)

public:
    PlaceholderScreen(const QString &name, const QString &title, QWidget *parent = nullptr);
};

} // namespace velbrook

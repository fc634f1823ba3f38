#pragma once

#include <QWidget>

namespace velbrook {

// Work under way that the user waits for: a spinning wheel, what is happening and why.
class ShareProgressView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareProgressView)

public:
    ShareProgressView(const QString &title, const QString &detail, QWidget *parent = nullptr);
};

} // namespace velbrook

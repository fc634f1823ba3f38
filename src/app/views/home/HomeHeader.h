#pragma once

#include <QWidget>

class QLabel;

namespace velbrook {

class FinderReadyBadge;

// The top of the Engineer home: how delivery from Finder works, and beside it the badge
// that says whether it works now. A band running from the card colour into a hint of the
// accent.
class HomeHeader final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeHeader)

public:
    static constexpr qreal cornerRadius = 16;

    explicit HomeHeader(QWidget *parent = nullptr);

    FinderReadyBadge *badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FinderReadyBadge *m_badge;
};

} // namespace velbrook

#pragma once

#include "app/views/KeyedRows.h"
#include "foundation/api/EligibleSession.h"

#include <QWidget>

class QPushButton;

namespace velbrook {

class AvatarPictureLoader;
class EmptyStateCard;
class SessionRowButton;

// The sessions of an unlocked Engineer, one clickable card each in the model's order, under
// a heading with Refresh. While a load runs, a list already shown stays; only an empty one
// gives way to "Loading sessions…".
class HomeSessionsSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeSessionsSection)

public:
    static constexpr int loadingCardHeight = 150;

    explicit HomeSessionsSection(AvatarPictureLoader *pictures, QWidget *parent = nullptr);

    void present(const QList<EligibleSession> &sessions, bool isLoading);

    QPushButton *refreshButton() const { return m_refresh; }
    QWidget *loadingCard() const { return m_loading; }
    EmptyStateCard *emptyCard() const { return m_empty; }
    // In the order shown.
    QList<SessionRowButton *> rows() const;

signals:
    void refreshRequested();
    void sessionOpened(const velbrook::EligibleSession &session);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();

    AvatarPictureLoader *m_pictures;
    QPushButton *m_refresh;
    QWidget *m_loading;
    EmptyStateCard *m_empty;
    QWidget *m_list;
    KeyedRows<qint64, SessionRowButton> m_rows;
};

} // namespace velbrook

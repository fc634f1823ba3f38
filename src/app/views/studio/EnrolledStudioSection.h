#pragma once

#include "app/views/KeyedRows.h"
#include "foundation/state/EnrolledStudio.h"
#include "foundation/state/StoredAccount.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace velbrook {

class AvatarPictureLoader;
class EmptyStateCard;
class RosterRow;

// Once this computer is enrolled: the Studio, its Engineer roster with who already has an
// account here, a roster refresh, and the way to remove the enrolment.
class EnrolledStudioSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnrolledStudioSection)

public:
    explicit EnrolledStudioSection(AvatarPictureLoader *pictures, QWidget *parent = nullptr);

    // The first account in stored order that carries this Engineer's profile.
    static std::optional<StoredAccount> rosterAccount(const QList<StoredAccount> &accounts,
                                                      const EngineerIdentity &engineer);

    void present(const EnrolledStudio &enrollment, const QList<StoredAccount> &accounts, bool isLoading);

    QLabel *studioName() const { return m_name; }
    QPushButton *refreshButton() const { return m_refresh; }
    EmptyStateCard *emptyCard() const { return m_empty; }
    QList<RosterRow *> rows() const;
    QPushButton *removeButton() const { return m_remove; }

signals:
    void refreshRequested();
    void addRequested(const velbrook::EngineerIdentity &engineer);
    void removeRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();

    AvatarPictureLoader *m_pictures;
    QLabel *m_name;
    QPushButton *m_refresh;
    EmptyStateCard *m_empty;
    QWidget *m_list;
    KeyedRows<qint64, RosterRow> m_rows;
    QPushButton *m_remove;
};

} // namespace velbrook

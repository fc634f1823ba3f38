#pragma once

#include "app/views/KeyedRows.h"
#include "foundation/state/StoredAccount.h"

#include <QWidget>

class QLabel;

namespace velbrook {

class PromptCard;
class StudioRow;

// Before this computer is enrolled: the Studios of the first stored account that owns any,
// each with "Use This Studio", or, with no such account, a card that asks for the owner.
class StudioSetupSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudioSetupSection)

public:
    explicit StudioSetupSection(QWidget *parent = nullptr);

    // The first account in stored order that owns a Studio, whatever its kind or lock.
    static std::optional<StoredAccount> setupOwner(const QList<StoredAccount> &accounts);

    void present(const QList<StoredAccount> &accounts);

    QLabel *ownerHeading() const { return m_ownerHeading; }
    QList<StudioRow *> rows() const;
    PromptCard *ownerRequiredCard() const { return m_ownerRequired; }

signals:
    void useRequested(const QString &ownerAccountID, qint64 studioID);
    void ownerSignInRequested();

private:
    QString m_ownerID;
    QWidget *m_owner;
    QLabel *m_ownerHeading;
    QWidget *m_list;
    KeyedRows<qint64, StudioRow> m_rows;
    PromptCard *m_ownerRequired;
};

} // namespace velbrook

#pragma once

#include "foundation/state/EngineerIdentity.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace velbrook {

class AccountAvatar;
class AvatarPictureLoader;

// One Engineer of the enrolled Studio's roster: ready when an account of theirs is stored
// on this computer (its e-mail in the tooltip), otherwise with a button to add it.
class RosterRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RosterRow)

public:
    // Without `pictures` the Engineer shows as initials.
    explicit RosterRow(AvatarPictureLoader *pictures, QWidget *parent = nullptr);

    // `readyEmail`: the e-mail of the stored account that carries this Engineer, if any.
    void present(const EngineerIdentity &engineer, const std::optional<QString> &readyEmail);

    const EngineerIdentity &engineer() const { return m_engineer; }
    QWidget *readyMark() const { return m_ready; }
    QPushButton *addButton() const { return m_add; }

signals:
    void addRequested(const velbrook::EngineerIdentity &engineer);

private:
    EngineerIdentity m_engineer;
    AccountAvatar *m_avatar;
    QLabel *m_name;
    QLabel *m_role;
    QWidget *m_ready;
    QPushButton *m_add;
};

} // namespace velbrook

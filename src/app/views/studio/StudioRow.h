#pragma once

#include "foundation/state/OwnedStudio.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace velbrook {

// One Studio its owner may enrol this computer for, with the button that does it.
class StudioRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StudioRow)

public:
    explicit StudioRow(const OwnedStudio &studio, QWidget *parent = nullptr);

    const OwnedStudio &studio() const { return m_studio; }
    void setStudio(const OwnedStudio &studio);
    QPushButton *useButton() const { return m_use; }

signals:
    void useRequested(qint64 studioID);

private:
    OwnedStudio m_studio;
    QLabel *m_name;
    QPushButton *m_use;
};

} // namespace velbrook

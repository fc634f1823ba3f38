#pragma once

#include "share_extension/ShareViewModel.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace velbrook {

// The window's bottom row, by phase: "Back" and "Send to Session" on the confirm step,
// "Change Engineer" on the session list, the privacy note everywhere else.
class ShareFooter final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareFooter)

public:
    explicit ShareFooter(const ShareViewModel &model, QWidget *parent = nullptr);

    QPushButton *sendButton() const { return m_send; }

signals:
    void backRequested();
    void changeEngineerRequested();
    void sendRequested();

private:
    void showPhase();

    const ShareViewModel &m_model;
    QLabel *m_note;
    QPushButton *m_back;
    QPushButton *m_changeEngineer;
    QPushButton *m_send;
};

} // namespace velbrook

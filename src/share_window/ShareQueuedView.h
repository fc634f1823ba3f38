#pragma once

#include "share_extension/ShareViewModel.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace velbrook {

// The job is saved but the app did not open: the way to open it again.
class ShareQueuedView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareQueuedView)

public:
    explicit ShareQueuedView(const ShareViewModel &model, QWidget *parent = nullptr);

signals:
    void openAppRequested();

private:
    void showState();

    const ShareViewModel &m_model;
    QLabel *m_message;
    QPushButton *m_open;
};

} // namespace velbrook

#pragma once

#include "share_extension/ShareViewModel.h"

#include <QWidget>

class QLabel;

namespace velbrook {

// The shared files or the saved state could not be read: what went wrong, and a retry.
class ShareFailureView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareFailureView)

public:
    explicit ShareFailureView(const ShareViewModel &model, QWidget *parent = nullptr);

signals:
    void retryRequested();

private:
    void showError();

    const ShareViewModel &m_model;
    QLabel *m_message;
};

} // namespace velbrook

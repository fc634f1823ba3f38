#pragma once

#include "share_extension/ShareViewModel.h"

#include <QWidget>

namespace velbrook {

class ErrorBanner;

// No Engineer account on this computer yet: the way into the app's sign-in.
class ShareSetupView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareSetupView)

public:
    explicit ShareSetupView(const ShareViewModel &model, QWidget *parent = nullptr);

signals:
    void openAppRequested();

private:
    void showError();

    const ShareViewModel &m_model;
    ErrorBanner *m_banner;
};

} // namespace velbrook

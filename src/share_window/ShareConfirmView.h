#pragma once

#include "share_extension/ShareViewModel.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace velbrook {

class DestinationReceipt;
class ErrorBanner;
class PageScroller;
class ShareFileRow;
class ShareHoldNotice;
class SurfaceCard;

// Step 3: the receipt of where the files go, the files themselves and, for a session
// held for payment, that they stay private until it is paid. A send that failed says
// why under the receipt.
class ShareConfirmView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareConfirmView)

public:
    explicit ShareConfirmView(const ShareViewModel &model, QWidget *parent = nullptr);

private:
    void showDestination();
    void showFiles();
    void showError();

    const ShareViewModel &m_model;
    DestinationReceipt *m_receipt;
    ErrorBanner *m_banner;
    SurfaceCard *m_fileCard;
    QLabel *m_total;
    QVBoxLayout *m_rows;
    PageScroller *m_fileList = nullptr;
    QHash<QUuid, ShareFileRow *> m_rowsByID;
    ShareHoldNotice *m_hold;
};

} // namespace velbrook

#pragma once

#include "share_extension/ShareViewModel.h"

#include <QHash>
#include <QWidget>

class QVBoxLayout;

namespace velbrook {

class AvatarPictureLoader;
class ErrorBanner;
class ShareAccountRow;

// Step 1 with more than one Engineer: who is delivering. Rows are kept per account id
// and updated in place.
class ShareAccountListView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareAccountListView)

public:
    ShareAccountListView(const ShareViewModel &model, AvatarPictureLoader *pictures,
                         QWidget *parent = nullptr);

signals:
    void accountChosen(const velbrook::StoredAccount &account);

protected:
    // Whether an account needs an unlock changes with time alone: it is read again each
    // time the list comes on screen.
    void showEvent(QShowEvent *event) override;

private:
    void showAccounts();
    void showError();

    const ShareViewModel &m_model;
    AvatarPictureLoader *m_pictures;
    ErrorBanner *m_banner;
    QVBoxLayout *m_rows;
    QHash<QString, ShareAccountRow *> m_rowsByID;
};

} // namespace velbrook

#pragma once

#include "share_extension/ShareViewModel.h"

#include <QHash>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace velbrook {

class AvatarPictureLoader;
class ErrorBanner;
class PageScroller;
class ShareEmptyStateCard;
class ShareSessionRow;

// Step 2: the Engineer's sessions, filtered as the search is typed. Rows are kept per
// session id and updated in place; a session filtered out keeps its row, hidden.
class ShareSessionListView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareSessionListView)

public:
    ShareSessionListView(ShareViewModel &model, AvatarPictureLoader *pictures, QWidget *parent = nullptr);

signals:
    void sessionChosen(const velbrook::EligibleSession &session);

private:
    void showSessions();
    void showSearch();
    void showError();

    ShareViewModel &m_model;
    AvatarPictureLoader *m_pictures;
    QLineEdit *m_search;
    ErrorBanner *m_banner;
    QVBoxLayout *m_rows;
    PageScroller *m_list;
    ShareEmptyStateCard *m_empty;
    QHash<qint64, ShareSessionRow *> m_rowsByID;
};

} // namespace velbrook

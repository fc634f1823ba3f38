/*
 * Shows step 1 as a header, an error banner and a scrolling list of account rows, all driven by
 * the ShareViewModel it watches. showAccounts reconciles the rows with the model's eligible
 * accounts. It reuses rows by account id, moves them into the model's order, refreshes their text
 * and lock state, and deletes rows whose accounts are gone. showError copies the model's optional
 * message into the banner. A click on a row is re-emitted as accountChosen with that row's current
 * account.
 */
#include "share_window/ShareAccountListView.h"

#include "share_extension/ShareStrings.h"
#include "share_window/PageScroller.h"
#include "share_window/ShareAccountRow.h"
#include "share_window/ShareStepHeader.h"
#include "ui_kit/ErrorBanner.h"

#include <QSet>
#include <QVBoxLayout>

namespace velbrook {

ShareAccountListView::ShareAccountListView(const ShareViewModel &model, AvatarPictureLoader *pictures,
                                           QWidget *parent)
    : QWidget(parent), m_model(model), m_pictures(pictures), m_banner(new ErrorBanner),
      m_rows(new QVBoxLayout)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 14, 20, 0);
    stack->setSpacing(12);
    stack->addWidget(new ShareStepHeader(QStringLiteral("1"), ShareStrings::whoIsDelivering(),
                                         ShareStrings::whoIsDeliveringDetail()));
    // A session listing that failed comes back here: its message shows above the list.
    stack->addWidget(m_banner);
    // Only the accounts scroll: the step stays where it is.
    auto *rows = new QWidget;
    rows->setLayout(m_rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
    // Rows are inserted at indexes 0 to n-1, so this stretch always stays last and keeps the rows
    // packed at the top.
    m_rows->addStretch(1);
    auto *list = new PageScroller(rows);
    list->setObjectName(QStringLiteral("accountList"));
    // A throwaway row with no picture loader measures one row's height. The list therefore asks
    // for room for a single account, and the page gives it whatever is left.
    list->setPreferredHeight(ShareAccountRow(nullptr).sizeHint().height());
    stack->addWidget(list, 1);

    connect(&m_model, &ShareViewModel::eligibleAccountsChanged, this, &ShareAccountListView::showAccounts);
    connect(&m_model, &ShareViewModel::errorMessageChanged, this, &ShareAccountListView::showError);
    // Filling the list and banner here covers any state the model already had before the
    // connections were made.
    showAccounts();
    showError();
}

void ShareAccountListView::showEvent(QShowEvent *event)
{
    showAccounts();
    QWidget::showEvent(event);
}

void ShareAccountListView::showAccounts()
{
    const QList<StoredAccount> accounts = m_model.eligibleAccounts();
    QSet<QString> listed;
    for (qsizetype index = 0; index < accounts.size(); ++index) {
        const StoredAccount &account = accounts[index];
        ShareAccountRow *row = m_rowsByID.value(account.id);
        if (!row) {
            row = new ShareAccountRow(m_pictures);
            // The lambda reads row->account() at click time, so it reports whatever setAccount
            // last stored.
            connect(row, &ShareAccountRow::clicked, this,
                    [this, row] { emit accountChosen(row->account()); });
            m_rowsByID.insert(account.id, row);
        }
        // A new row (index -1) or one at the wrong place is moved to the model's position. For
        // example, if the first two accounts swap, each row is taken out and reinserted at its new
        // index.
        if (m_rows->indexOf(row) != index) {
            m_rows->removeWidget(row);
            m_rows->insertWidget(int(index), row);
        }
        row->setAccount(account, m_model.isLocked(account));
        listed.insert(account.id);
    }
    for (auto it = m_rowsByID.begin(); it != m_rowsByID.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        // Deleting the row also removes it from the layout. erase returns the next iterator, and
        // the loop continues from there.
        delete it.value();
        it = m_rowsByID.erase(it);
    }
    // Focus passes to the first account's row, or to nothing when the list is empty.
    setFocusProxy(accounts.isEmpty() ? nullptr : m_rowsByID.value(accounts.constFirst().id));
}

void ShareAccountListView::showError()
{
    // A missing message clears the banner and hides it. A message that is present but empty still
    // shows the banner.
    m_banner->setMessage(m_model.errorMessage().value_or(QString()));
    m_banner->setVisible(m_model.errorMessage().has_value());
}

} // namespace velbrook

/*
 * Builds step 2, choosing a session: a step header, a search field, an error banner, a scrolling
 * list of session rows and an empty-state card. The search text goes both ways. Edits in the field
 * go into the model, and model changes go back to the field, which also scrolls the list to the
 * top. showSessions matches rows to the model by session id. It deletes rows whose session is
 * gone, hides rows filtered out, and places and updates the shown ones in filtered order. Clicking
 * a row emits sessionChosen with that row's session. The model is taken non-const because the view
 * writes the search text into it.
 */
#include "share_window/ShareSessionListView.h"

#include "share_extension/ShareStrings.h"
#include "share_window/PageScroller.h"
#include "share_window/ShareEmptyStateCard.h"
#include "share_window/ShareSessionRow.h"
#include "share_window/ShareStepHeader.h"
#include "ui_kit/ErrorBanner.h"

#include <QLineEdit>
#include <QSet>
#include <QVBoxLayout>

namespace velbrook {

namespace {
// One icon serves both empty messages; only the text changes.
const QString emptyIcon = QStringLiteral("calendar.badge.exclamationmark");
} // namespace

ShareSessionListView::ShareSessionListView(ShareViewModel &model, AvatarPictureLoader *pictures,
                                           QWidget *parent)
    : QWidget(parent), m_model(model), m_pictures(pictures), m_search(new QLineEdit),
      m_banner(new ErrorBanner), m_rows(new QVBoxLayout),
      m_empty(new ShareEmptyStateCard(emptyIcon, QString(), QString()))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 8, 20, 0);
    stack->setSpacing(8);
    stack->addWidget(new ShareStepHeader(QStringLiteral("2"), ShareStrings::chooseSessionTitle(),
                                         ShareStrings::chooseSessionDetail()));
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(ShareStrings::searchPlaceholder());
    m_search->setAccessibleName(ShareStrings::searchPlaceholder());
    m_search->setClearButtonEnabled(true);
    stack->addWidget(m_search);
    stack->addWidget(m_banner);
    // Only the rows scroll: the step, the search and the error stay where they are.
    auto *rows = new QWidget;
    rows->setLayout(m_rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    m_rows->addStretch(1);
    m_list = new PageScroller(rows);
    m_list->setObjectName(QStringLiteral("sessionList"));
    // A row with no picture loader only serves to measure the height of one row.
    m_list->setPreferredHeight(ShareSessionRow(nullptr).sizeHint().height());
    stack->addWidget(m_list, 1);
    m_empty->setObjectName(QStringLiteral("emptyCard"));
    stack->addWidget(m_empty);
    stack->addStretch(0);
    setFocusProxy(m_search);

    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_model.setSearchText(text); });
    connect(&m_model, &ShareViewModel::searchTextChanged, this, &ShareSessionListView::showSearch);
    // Another search, other results: they show from the first, wherever the list was.
    connect(&m_model, &ShareViewModel::searchTextChanged, m_list, &PageScroller::scrollToTop);
    connect(&m_model, &ShareViewModel::filteredSessionsChanged, this, &ShareSessionListView::showSessions);
    connect(&m_model, &ShareViewModel::sessionsChanged, this, &ShareSessionListView::showSessions);
    connect(&m_model, &ShareViewModel::errorMessageChanged, this, &ShareSessionListView::showError);
    showSearch();
    showSessions();
    showError();
}

void ShareSessionListView::showSessions()
{
    // A copy, so later model changes cannot alter the list this pass walks.
    const QList<EligibleSession> shown = m_model.filteredSessions();
    QSet<qint64> listed;
    for (const EligibleSession &session : m_model.sessions()) {
        listed.insert(session.id);
    }
    QSet<qint64> visible;
    for (const EligibleSession &session : shown) {
        visible.insert(session.id);
    }
    // A filtered-out session keeps its row, only hidden, so clearing the search brings it back
    // without rebuilding it.
    for (auto it = m_rowsByID.begin(); it != m_rowsByID.end();) {
        if (!listed.contains(it.key())) {
            delete it.value();
            it = m_rowsByID.erase(it);
            continue;
        }
        // A row that stays on screen is left alone, so its focus and hover survive.
        it.value()->setVisible(visible.contains(it.key()));
        ++it;
    }
    for (qsizetype index = 0; index < shown.size(); ++index) {
        const EligibleSession &session = shown[index];
        ShareSessionRow *row = m_rowsByID.value(session.id);
        if (!row) {
            row = new ShareSessionRow(m_pictures);
            connect(row, &ShareSessionRow::clicked, this,
                    [this, row] { emit sessionChosen(row->session()); });
            m_rowsByID.insert(session.id, row);
        }
        // Hidden rows stay in m_rows, so the shown rows are moved to the front in filtered order
        // and the hidden ones end up behind them.
        if (m_rows->indexOf(row) != index) {
            m_rows->removeWidget(row);
            m_rows->insertWidget(int(index), row);
        }
        // The session is set only when it differs, so an unchanged row is not touched.
        if (row->session() != session) {
            row->setSession(session);
        }
        // New rows need this: a widget added to a parent that is already shown stays hidden until
        // shown.
        row->show();
    }

    // The empty card replaces the list rather than sitting under it.
    m_empty->setVisible(shown.isEmpty());
    m_list->setVisible(!shown.isEmpty());
    // Example: with three sessions and a search that matches none, the full list is not empty, so
    // the card says nothing matches; with no sessions at all it says there are none eligible.
    if (m_model.sessions().isEmpty()) {
        m_empty->setContent(emptyIcon, ShareStrings::noEligibleSessions(),
                            ShareStrings::noEligibleSessionsDetail());
    } else {
        m_empty->setContent(emptyIcon, ShareStrings::noMatchingSessions(),
                            ShareStrings::noMatchingSessionsDetail());
    }
}

void ShareSessionListView::showSearch()
{
    // Setting the text moves the cursor to the end, so doing it only when the text differs leaves
    // the cursor where the user is typing.
    if (m_search->text() != m_model.searchText()) {
        m_search->setText(m_model.searchText());
    }
}

void ShareSessionListView::showError()
{
    m_banner->setMessage(m_model.errorMessage().value_or(QString()));
    // With no error the banner gets an empty message and is hidden.
    m_banner->setVisible(m_model.errorMessage().has_value());
}

} // namespace velbrook

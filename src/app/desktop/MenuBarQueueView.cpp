/*
 * Builds the tray panel's content: a header with the app name, a status line and a spinner, then
 * either up to shownJobs job rows or the empty-queue text, then Open and Quit buttons that only
 * forward as signals. The view follows the model through stateChanged and
 * isProcessingUploadsChanged, and asks the model to reload its state each time it is shown.
 * showState reuses QueueJobRow widgets keyed by job id. It deletes the rows of jobs that left the
 * shown part and reorders the layout only when the id order changed.
 */
#include "app/desktop/MenuBarQueueView.h"

#include "app/desktop/DesktopStrings.h"
#include "app/desktop/QueueJobRow.h"
#include "app/model/AppModel.h"
#include "ui_kit/ActivitySpinner.h"
#include "ui_kit/PlainText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velbrook {

MenuBarQueueView::MenuBarQueueView(AppModel &model, QWidget *parent)
    : QWidget(parent), m_model(model),
      m_statusLine(PlainText::label({}, TextStyle::caption, PaletteColor::secondaryText, this)),
      m_spinner(new ActivitySpinner(16, this)), m_jobList(new QWidget(this)),
      m_jobLayout(new QVBoxLayout(m_jobList)),
      m_emptyText(PlainText::label(DesktopStrings::emptyQueue(), TextStyle::callout, PaletteColor::secondaryText,
                                   this))
{
    setFixedWidth(panelWidth);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_spinner->setObjectName(QStringLiteral("activitySpinner"));
    m_jobList->setObjectName(QStringLiteral("jobList"));
    m_jobLayout->setContentsMargins(0, 0, 0, 0);
    m_jobLayout->setSpacing(14);
    m_emptyText->setObjectName(QStringLiteral("emptyQueueText"));
    m_emptyText->setWordWrap(true);

    auto *title = PlainText::label(DesktopStrings::appName(), TextStyle::headline, PaletteColor::primaryText, this);
    auto *titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(2);
    titles->addWidget(title);
    titles->addWidget(m_statusLine);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addLayout(titles);
    header->addStretch(1);
    header->addWidget(m_spinner, 0, Qt::AlignVCenter);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);

    auto *openButton = new QPushButton(DesktopStrings::openVelbrook(), this);
    openButton->setObjectName(QStringLiteral("openButton"));
    auto *quitButton = new QPushButton(DesktopStrings::quit(), this);
    quitButton->setObjectName(QStringLiteral("quitButton"));
    connect(openButton, &QPushButton::clicked, this, &MenuBarQueueView::openMainWindowRequested);
    connect(quitButton, &QPushButton::clicked, this, &MenuBarQueueView::quitRequested);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(openButton);
    buttons->addStretch(1);
    buttons->addWidget(quitButton);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(16, 16, 16, 16);
    page->setSpacing(14);
    page->addLayout(header);
    page->addWidget(m_jobList);
    page->addWidget(m_emptyText);
    page->addWidget(divider);
    page->addLayout(buttons);

    connect(&m_model, &AppModel::stateChanged, this, &MenuBarQueueView::showState);
    connect(&m_model, &AppModel::isProcessingUploadsChanged, this, &MenuBarQueueView::showProcessing);
    // Both are called once here, so the panel is filled before the model first signals a change.
    showState();
    showProcessing();
}

QString MenuBarQueueView::statusLine(const QList<UploadJob> &jobs)
{
    // Only queued and uploading jobs count. Jobs [queued, uploading, failed, delivered] give 2, so
    // "2 active deliveries". A list of only failed or delivered jobs, or an empty one, gives the
    // extension-ready text.
    const auto active = std::count_if(jobs.cbegin(), jobs.cend(), [](const UploadJob &job) {
        return job.status == UploadJobStatus::queued || job.status == UploadJobStatus::uploading;
    });
    return active == 0 ? DesktopStrings::extensionReady() : DesktopStrings::activeDeliveries(active);
}

void MenuBarQueueView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model.reloadState();
}

void MenuBarQueueView::showState()
{
    const QList<UploadJob> &jobs = m_model.state().jobs;
    m_statusLine->setText(statusLine(jobs));

    // mid keeps at most the first shownJobs jobs; with fewer it returns them all, and with none an
    // empty list.
    const QList<UploadJob> shown = jobs.mid(0, shownJobs);
    QList<QUuid> order;
    QHash<QUuid, QueueJobRow *> rows;
    for (const UploadJob &job : shown) {
        // take removes each reused row from m_rows. Whatever remains there afterwards belongs to
        // jobs no longer shown, and qDeleteAll below deletes those rows.
        QueueJobRow *row = m_rows.take(job.id);
        if (!row) {
            row = new QueueJobRow(m_jobList);
        }
        row->setJob(job);
        rows.insert(job.id, row);
        order.append(job.id);
    }
    qDeleteAll(m_rows);
    m_rows = std::move(rows);
    // Ids are compared in order. Going from [A, B, C] to [D, A, B] creates D's row, deletes C's,
    // and moves A and B down. A job with a new id always changes the order, so its freshly made
    // row reaches the layout here.
    if (order != m_order) {
        // Moved, not rebuilt: a row keeps its widgets when a newer job pushes it down.
        for (const QUuid &id : order) {
            // Removing every shown row and adding them back in order puts the layout into the new
            // order; a new row is not in the layout yet and only gets added by the second loop.
            m_jobLayout->removeWidget(m_rows.value(id));
        }
        for (const QUuid &id : order) {
            m_jobLayout->addWidget(m_rows.value(id));
        }
        m_order = std::move(order);
    }
    // Visibility follows the whole job list, not just its shown part; exactly one of the list and
    // the empty text is visible.
    m_jobList->setVisible(!jobs.isEmpty());
    m_emptyText->setVisible(jobs.isEmpty());
}

void MenuBarQueueView::showProcessing()
{
    m_spinner->setVisible(m_model.isProcessingUploads());
}

} // namespace velbrook

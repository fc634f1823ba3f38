/*
 * Builds the Deliveries screen: a title, a section heading, an empty-state card and a
 * DeliveryRowList stacked in a column of capped width inside a scroll area. refresh() reads the
 * selected account's jobs from the model, shows the empty card or the list depending on whether
 * there are any, and hands the jobs to the list so it can update its rows. refresh() runs once at
 * construction and again on each of the three model signals connected below.
 */
#include "app/views/deliveries/DeliveriesView.h"

#include "app/model/AppModel.h"
#include "app/views/ViewStrings.h"
#include "app/views/components/EmptyStateCard.h"
#include "app/views/components/SectionHeading.h"
#include "app/views/deliveries/DeliveryRowList.h"
#include "ui_kit/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velbrook {

DeliveriesView::DeliveriesView(AppModel &model, DeliveryRow::OpenDelivery openDelivery, QWidget *parent)
    : QWidget(parent), m_model(model),
      m_empty(new EmptyStateCard(QStringLiteral("tray"), ViewStrings::queueClear(),
                                 ViewStrings::queueClearDetail())),
      m_rows(new DeliveryRowList(model, std::move(openDelivery)))
{
    setObjectName(QStringLiteral("deliveriesView"));
    setWindowTitle(ViewStrings::deliveriesTitle());

    QLabel *title =
        PlainText::label(ViewStrings::deliveriesTitle(), TextStyle::title, PaletteColor::primaryText);
    title->setObjectName(QStringLiteral("screenTitle"));

    auto *column = new QWidget;
    // Caps the column at maximumContentWidth, 980 pixels, however wide the window is.
    column->setMaximumWidth(maximumContentWidth);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(14);
    stack->addWidget(title);
    stack->addWidget(new SectionHeading(ViewStrings::uploadQueue(), ViewStrings::uploadQueueDetail()));
    stack->addWidget(m_empty);
    stack->addWidget(m_rows);
    stack->addStretch();

    // A wide window keeps the column at its width, on the left.
    auto *page = new QWidget;
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    // Stretch factor 1 lets the column grow first; once it reaches its maximum width, the
    // zero-factor stretch takes whatever width remains.
    pageLayout->addWidget(column, 1);
    pageLayout->addStretch(0);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("deliveriesScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget follows the viewport's width, so rows wrap to the window instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    // The viewport fills with the window colour, so the area around the page matches the window
    // background.
    scroll->viewport()->setBackgroundRole(QPalette::Window);
    scroll->viewport()->setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(&m_model, &AppModel::stateChanged, this, &DeliveriesView::refresh);
    // Selecting another account changes whose jobs selectedAccountJobs returns, so it needs a
    // refresh of its own.
    connect(&m_model, &AppModel::selectedAccountIDChanged, this, &DeliveriesView::refresh);
    // An unlock that runs out changes no value: the reload is where it shows.
    connect(&m_model, &AppModel::stateReloaded, this, &DeliveriesView::refresh);
    refresh();
}

void DeliveriesView::refresh()
{
    const QList<UploadJob> jobs = m_model.selectedAccountJobs();
    m_empty->setVisible(jobs.isEmpty());
    m_rows->setVisible(!jobs.isEmpty());
    // The list gets the jobs even when there are none, so it can take away the rows of jobs that
    // have gone.
    m_rows->setJobs(jobs);
}

} // namespace velbrook

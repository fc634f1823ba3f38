/*
 * Shows the account's newest deliveries under a heading: an empty-state card when there are none,
 * otherwise a DeliveryRowList of at most shownJobs jobs. The row list opens a delivery through the
 * callback handed to the constructor.
 */
#include "app/views/home/RecentDeliveriesSection.h"

#include "app/views/ViewStrings.h"
#include "app/views/components/EmptyStateCard.h"
#include "app/views/components/SectionHeading.h"
#include "app/views/deliveries/DeliveryRowList.h"

#include <QVBoxLayout>

namespace velbrook {

RecentDeliveriesSection::RecentDeliveriesSection(AppModel &model, DeliveryRow::OpenDelivery openDelivery,
                                                 QWidget *parent)
    : QWidget(parent),
      m_empty(new EmptyStateCard(QStringLiteral("checkmark.seal"), ViewStrings::noDeliveries(),
                                 ViewStrings::noDeliveriesDetail())),
      m_rows(new DeliveryRowList(model, std::move(openDelivery)))
{
    setObjectName(QStringLiteral("recentDeliveries"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(
        new SectionHeading(ViewStrings::recentDeliveries(), ViewStrings::recentDeliveriesDetail()));
    layout->addWidget(m_empty);
    layout->addWidget(m_rows);
}

void RecentDeliveriesSection::present(const QList<UploadJob> &jobs)
{
    m_empty->setVisible(jobs.isEmpty());
    m_rows->setVisible(!jobs.isEmpty());
    // first(n) needs n no larger than the size, hence the min: 3 jobs show 3, 8 jobs show the
    // first 5. An empty list is still passed on, so no old rows remain.
    m_rows->setJobs(jobs.first(std::min<qsizetype>(jobs.size(), shownJobs)));
}

} // namespace velbrook

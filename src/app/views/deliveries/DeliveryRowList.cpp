/*
 * Keeps one DeliveryRow per job in a zero-margin column spaced 14 pixels apart. It hands KeyedRows
 * the job id to key by, a way to build a row and a way to update one.
 */
#include "app/views/deliveries/DeliveryRowList.h"

#include <QVBoxLayout>

namespace velbrook {

namespace {

QVBoxLayout *rowLayout(QWidget *list)
{
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    return layout;
}

} // namespace

DeliveryRowList::DeliveryRowList(AppModel &model, DeliveryRow::OpenDelivery openDelivery, QWidget *parent)
    : QWidget(parent), m_model(model), m_openDelivery(std::move(openDelivery)), m_rows(rowLayout(this))
{
    setObjectName(QStringLiteral("deliveryRowList"));
}

void DeliveryRowList::setJobs(const QList<UploadJob> &jobs)
{
    // A new row takes this list as its parent and shares the model and the open callback; an
    // existing row only receives setJob.
    m_rows.show(
        jobs, [](const UploadJob &job) { return job.id; },
        [this](const UploadJob &job) { return new DeliveryRow(m_model, m_openDelivery, job, this); },
        [](DeliveryRow *row, const UploadJob &job) { row->setJob(job); });
}

} // namespace velbrook

#include "app/views/deliveries/DeliveryRowList.h"

#include <QSet>
#include <QVBoxLayout>

namespace velbrook {

DeliveryRowList::DeliveryRowList(AppModel &model, DeliveryRow::OpenDelivery openDelivery, QWidget *parent)
    : QWidget(parent), m_model(model), m_openDelivery(std::move(openDelivery)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("deliveryRowList"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(14);
}

void DeliveryRowList::setJobs(const QList<UploadJob> &jobs)
{
    QSet<QUuid> kept;
    for (const UploadJob &job : jobs) {
        kept.insert(job.id);
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        DeliveryRow *gone = it.value();
        it = m_rows.erase(it);
        m_layout->removeWidget(gone);
        gone->hide();
        // Later: the row's own Remove button may be what led here.
        gone->deleteLater();
    }

    for (int index = 0; index < jobs.size(); ++index) {
        const UploadJob &job = jobs[index];
        DeliveryRow *row = m_rows.value(job.id);
        if (!row) {
            row = new DeliveryRow(m_model, m_openDelivery, job, this);
            m_rows.insert(job.id, row);
            m_layout->insertWidget(index, row);
            continue;
        }
        row->setJob(job);
        if (m_layout->indexOf(row) != index) {
            m_layout->removeWidget(row);
            m_layout->insertWidget(index, row);
        }
    }
}

QList<DeliveryRow *> DeliveryRowList::rows() const
{
    QList<DeliveryRow *> ordered;
    for (int index = 0; index < m_layout->count(); ++index) {
        if (auto *row = qobject_cast<DeliveryRow *>(m_layout->itemAt(index)->widget())) {
            ordered.append(row);
        }
    }
    return ordered;
}

} // namespace velbrook

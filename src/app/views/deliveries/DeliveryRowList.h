#pragma once

#include "app/views/KeyedRows.h"
#include "app/views/deliveries/DeliveryRow.h"

#include <QList>
#include <QUuid>
#include <QWidget>

namespace velbrook {

// Delivery rows in the order of the job list, one per job id. A new list of jobs adds
// rows for new ids, updates the rows it has in place, moves them where the order changed
// and takes away the rows of jobs that are gone: a reload never rebuilds them, so what
// the pointer or the keyboard is on stays where it is.
class DeliveryRowList final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeliveryRowList)

public:
    DeliveryRowList(AppModel &model, DeliveryRow::OpenDelivery openDelivery, QWidget *parent = nullptr);

    void setJobs(const QList<UploadJob> &jobs);

    // In the order shown.
    QList<DeliveryRow *> rows() const { return m_rows.rows(); }
    DeliveryRow *row(const QUuid &jobID) const { return m_rows.row(jobID); }

private:
    AppModel &m_model;
    DeliveryRow::OpenDelivery m_openDelivery;
    KeyedRows<QUuid, DeliveryRow> m_rows;
};

} // namespace velbrook

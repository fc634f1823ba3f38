#pragma once

#include "app/views/deliveries/DeliveryRow.h"

#include <QWidget>

namespace velbrook {

class AppModel;
class DeliveryRowList;
class EmptyStateCard;

// The newest few deliveries of the account on the home screen; the Deliveries screen
// has them all.
class RecentDeliveriesSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecentDeliveriesSection)

public:
    static constexpr int shownJobs = 5;

    RecentDeliveriesSection(AppModel &model, DeliveryRow::OpenDelivery openDelivery,
                            QWidget *parent = nullptr);

    // `jobs` newest first, as the model keeps them.
    void present(const QList<UploadJob> &jobs);

    DeliveryRowList *rowList() const { return m_rows; }
    EmptyStateCard *emptyCard() const { return m_empty; }

private:
    EmptyStateCard *m_empty;
    DeliveryRowList *m_rows;
};

} // namespace velbrook

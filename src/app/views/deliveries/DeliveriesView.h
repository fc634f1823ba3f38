#pragma once

#include "app/views/deliveries/DeliveryRow.h"

#include <QWidget>

namespace velbrook {

class AppModel;
class DeliveryRowList;
class EmptyStateCard;

// The Deliveries screen: every upload job of the selected account, newest first, one
// row each, or a card saying the queue is clear. Nothing shows while the account is
// locked. It follows the model as it publishes and keeps its rows from one reload to
// the next.
class DeliveriesView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeliveriesView)

public:
    static constexpr int maximumContentWidth = 980;

    // `model` must outlive the view; `openDelivery` runs for a row's "View session files".
    DeliveriesView(AppModel &model, DeliveryRow::OpenDelivery openDelivery, QWidget *parent = nullptr);

    DeliveryRowList *rowList() const { return m_rows; }
    EmptyStateCard *emptyCard() const { return m_empty; }

private:
    void refresh();

    AppModel &m_model;
    EmptyStateCard *m_empty;
    DeliveryRowList *m_rows;
};

} // namespace velbrook

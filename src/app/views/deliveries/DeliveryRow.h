#pragma once

#include "app/views/deliveries/DeliveryRowPresentation.h"
#include "foundation/state/UploadJob.h"

#include <QUuid>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace velbrook {

class ActivitySpinner;
class AppModel;
class DeliveryStatusBadge;
class ElidedLabel;
class StatusPill;

// The card of one delivery: who and what it is for, its status, the progress of the file
// being worked on, the payment hold, a failure with Retry and Remove, and a way to the
// session's files. It is built once per job and then only told of the job's newer copies,
// so its buttons keep focus and hover while the state reloads.
class DeliveryRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeliveryRow)

public:
    using OpenDelivery = std::function<void(const UploadJob &)>;

    // `model` must outlive the row; `openDelivery` runs for "View session files".
    DeliveryRow(AppModel &model, OpenDelivery openDelivery, const UploadJob &job, QWidget *parent = nullptr);

    const UploadJob &job() const { return m_job; }
    const DeliveryRowPresentation &presentation() const { return m_presentation; }

    // The job as the model last published it; the selected account is read again too.
    void setJob(const UploadJob &job);

protected:
    void changeEvent(QEvent *event) override;

private:
    void present(const DeliveryRowPresentation &shown);
    void refreshSessionFilesIcon();

    // They take what they need by value: a removal deletes the row while they still run.
    static QCoro::Task<> retry(AppModel *model, QUuid id);
    static QCoro::Task<> remove(AppModel *model, QUuid id);

    AppModel &m_model;
    OpenDelivery m_openDelivery;
    UploadJob m_job;
    DeliveryRowPresentation m_presentation;
    bool m_presented = false;

    DeliveryStatusBadge *m_badge;
    QLabel *m_artist;
    QLabel *m_sessionLabel;
    QLabel *m_caption;
    StatusPill *m_status;
    QWidget *m_progress;
    ElidedLabel *m_progressLine;
    QLabel *m_percentage;
    QProgressBar *m_bar;
    ActivitySpinner *m_spinner;
    QLabel *m_bytes;
    QWidget *m_hold;
    QLabel *m_failure;
    QWidget *m_failureActions;
    QPushButton *m_retry;
    QPushButton *m_remove;
    QPushButton *m_sessionFiles;
};

} // namespace velbrook

#pragma once

#include "foundation/state/UploadJob.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velbrook {

class ActivitySpinner;
class AppModel;
class QueueJobRow;

// The upload queue at a glance, in the tray's panel: how many deliveries are active, the
// newest jobs of every account (locked or not: they are only names and numbers) and the
// way to the main window. Rows are kept per job id and updated in place.
class MenuBarQueueView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuBarQueueView)

public:
    static constexpr int panelWidth = 330;
    static constexpr qsizetype shownJobs = 3;

    // `model` must outlive the view.
    explicit MenuBarQueueView(AppModel &model, QWidget *parent = nullptr);

    // Counts queued and uploading jobs: failed and delivered ones need no more sending.
    static QString statusLine(const QList<UploadJob> &jobs);

signals:
    void openMainWindowRequested();
    void quitRequested();

protected:
    // Each opening reads the state file once: the share tool may have queued a job since.
    void showEvent(QShowEvent *event) override;

private:
    void showState();
    void showProcessing();

    AppModel &m_model;
    QLabel *m_statusLine;
    ActivitySpinner *m_spinner;
    QWidget *m_jobList;
    QVBoxLayout *m_jobLayout;
    QLabel *m_emptyText;
    QHash<QUuid, QueueJobRow *> m_rows;
    QList<QUuid> m_order;
};

} // namespace velbrook

#pragma once

#include "foundation/state/UploadJob.h"

#include <QWidget>

class QLabel;

namespace velbrook {

class ElidedLabel;
class SymbolLabel;

// One delivery in the queue panel: a check mark once delivered (otherwise the upload
// arrow, failed jobs included), the artist over the session, and the share of it sent.
class QueueJobRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QueueJobRow)

public:
    explicit QueueJobRow(QWidget *parent = nullptr);

    void setJob(const UploadJob &job);

private:
    SymbolLabel *m_icon;
    ElidedLabel *m_artist;
    ElidedLabel *m_session;
    QLabel *m_percent;
};

} // namespace velbrook

#pragma once

#include <QWidget>

namespace velbrook {

class ElidedLabel;

// Where the files go, on one line: Engineer › artist › session date, and how many files.
// Assistive technologies read it as one element.
class DestinationReceipt final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DestinationReceipt)

public:
    explicit DestinationReceipt(QWidget *parent = nullptr);

    void setContent(const QString &engineer, const QString &artist, const QString &session,
                    qsizetype fileCount);

    QString engineer() const;
    QString artist() const;
    QString session() const;
    QString fileCount() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ElidedLabel *m_engineer;
    ElidedLabel *m_artist;
    ElidedLabel *m_session;
    ElidedLabel *m_count;
};

} // namespace velbrook

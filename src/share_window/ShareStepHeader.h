#pragma once

#include <QWidget>

namespace velbrook {

// The numbered heading of a step: the number in a dark disc, the title and a line
// that explains it.
class ShareStepHeader final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareStepHeader)

public:
    ShareStepHeader(const QString &number, const QString &title, const QString &detail,
                    QWidget *parent = nullptr);

    QString number() const { return m_number; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_number;
};

} // namespace velbrook

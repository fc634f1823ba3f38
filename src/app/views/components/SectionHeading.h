#pragma once

#include <QWidget>

class QLabel;

namespace velbrook {

// The title line of a section: the title over a sentence of detail, and an optional
// control (a Refresh button, say) at the right end, level with the detail's last line.
class SectionHeading final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SectionHeading)

public:
    // The heading takes `accessory` over.
    SectionHeading(const QString &title, const QString &detail, QWidget *accessory = nullptr,
                   QWidget *parent = nullptr);

    QString title() const;
    QString detail() const;
    QWidget *accessory() const { return m_accessory; }

private:
    QLabel *m_title;
    QLabel *m_detail;
    QWidget *m_accessory;
};

} // namespace velbrook

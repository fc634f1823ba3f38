#pragma once

#include <QWidget>

class QLabel;

namespace velbrook {

class SymbolLabel;

// Shown in place of a list with nothing in it: a symbol, what is missing, and why.
class ShareEmptyStateCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareEmptyStateCard)

public:
    ShareEmptyStateCard(const QString &icon, const QString &title, const QString &detail,
                        QWidget *parent = nullptr);

    void setContent(const QString &icon, const QString &title, const QString &detail);
    QString title() const;
    QString detail() const;

private:
    SymbolLabel *m_icon;
    QLabel *m_title;
    QLabel *m_detail;
};

} // namespace velbrook

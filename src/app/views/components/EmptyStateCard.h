#pragma once

#include <QWidget>

class QLabel;

namespace velbrook {

class SymbolLabel;

// What a list shows when it has nothing to show: a symbol, a title and a sentence of
// detail, centred on a card across the full width.
class EmptyStateCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmptyStateCard)

public:
    static constexpr int minimumCardHeight = 140;
    // Wider lines of centred text are hard to read.
    static constexpr int maximumDetailWidth = 480;

    EmptyStateCard(const QString &icon, const QString &title, const QString &detail,
                   QWidget *parent = nullptr);

    QString icon() const;
    QString title() const;
    QString detail() const;

private:
    SymbolLabel *m_icon;
    QLabel *m_title;
    QLabel *m_detail;
};

} // namespace velbrook

#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace velbrook {

class ProminentButton;
class SymbolLabel;

// A card that asks for one step: a title with its symbol, a sentence saying why, and the
// button that takes the step, on a card across the full width. Its texts can change in
// place, so the button keeps focus when they do.
class PromptCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PromptCard)

public:
    PromptCard(const QString &symbol, const QString &title, const QString &detail, const QString &action,
               QWidget *parent = nullptr);

    // `action` may hold outside text (a name): it shows as written.
    void setContent(const QString &symbol, const QString &title, const QString &detail,
                    const QString &action);

    QString symbol() const;
    QString title() const;
    QString detail() const;
    QString action() const { return m_actionText; }
    QPushButton *button() const;

signals:
    void triggered();

private:
    SymbolLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_detail;
    ProminentButton *m_button;
    QString m_actionText;
};

} // namespace velbrook

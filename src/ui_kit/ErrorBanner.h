#pragma once

#include <QWidget>

class QLabel;

namespace velbrook {

class SymbolLabel;

// An error message across the full width: a warning triangle and the message in the
// danger colour, wrapped onto as many lines as it needs, on a faint danger tint. The
// message is outside text and shows exactly as given.
class ErrorBanner final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ErrorBanner)

public:
    explicit ErrorBanner(const QString &message = {}, QWidget *parent = nullptr);

    QString message() const;
    void setMessage(const QString &message);

signals:
    // A click anywhere on the banner; the screen decides what it does (often: dismiss).
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    SymbolLabel *m_symbol;
    QLabel *m_text;
};

} // namespace velbrook

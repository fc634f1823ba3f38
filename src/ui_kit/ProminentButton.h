#pragma once

#include <QPushButton>

namespace velbrook {

class ActivitySpinner;

// The main action of a screen or sheet: filled with the accent colour. While busy its
// title gives way to a small spinner, at the same size, so the row does not jump.
// Never a default button: Return belongs to the fields that submit.
class ProminentButton final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProminentButton)

public:
    explicit ProminentButton(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshPalette();
    void refreshContent();

    QString m_title;
    bool m_busy = false;
    ActivitySpinner *m_spinner;
};

} // namespace velbrook

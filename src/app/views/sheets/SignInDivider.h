#pragma once

#include <QWidget>

class QLabel;

namespace velbrook {

// A labelled horizontal rule between the provider buttons and the password fields; the
// label is shown in capitals and never wraps, the two rules share what is left.
class SignInDivider final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignInDivider)

public:
    explicit SignInDivider(const QString &label, QWidget *parent = nullptr);

    QString shownLabel() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr int spacing = 10;

    QLabel *m_label;
};

} // namespace velbrook

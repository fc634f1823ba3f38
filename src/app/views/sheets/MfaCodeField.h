#pragma once

#include <QWidget>

class QLineEdit;

namespace velbrook {

// The two-factor heading, its explanation and the code field, which keeps only ASCII
// digits and at most six of them, whatever is typed or pasted.
class MfaCodeField final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MfaCodeField)

public:
    static constexpr int codeLength = 6;

    explicit MfaCodeField(QWidget *parent = nullptr);

    QString code() const;
    QLineEdit *lineEdit() const { return m_field; }

    // The ASCII digits of `text` in order, cut to the first six.
    static QString sanitizedCode(const QString &text);

signals:
    void codeChanged(const QString &code);
    // Return in the field; the length is the sheet's business.
    void submitted();

private:
    QLineEdit *m_field;
};

} // namespace velbrook

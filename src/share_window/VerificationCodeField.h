#pragma once

#include <QLineEdit>

namespace velbrook {

// The field of the six-digit code. Whatever is typed or pasted keeps only the digits
// 0 to 9, at most six: "12 34-56" becomes "123456"; other scripts' digits never show.
class VerificationCodeField final : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VerificationCodeField)

public:
    static constexpr qsizetype length = 6;

    explicit VerificationCodeField(QWidget *parent = nullptr);

    static QString filtered(const QString &text);

signals:
    // The filtered code, after every edit.
    void codeEdited(const QString &code);

private:
    void filter(const QString &text);

    bool m_filtering = false;
};

} // namespace velbrook

#include "share_window/VerificationCodeField.h"

#include <QScopedValueRollback>

namespace velbrook {

VerificationCodeField::VerificationCodeField(QWidget *parent) : QLineEdit(parent)
{
    setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    // No maximum length: a pasted "123 456" must reach the filter whole.
    connect(this, &QLineEdit::textEdited, this, &VerificationCodeField::filter);
}

QString VerificationCodeField::filtered(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9' && digits.size() < length) {
            digits.append(c);
        }
    }
    return digits;
}

void VerificationCodeField::filter(const QString &text)
{
    // setText() below would come back here through the edit it makes.
    if (m_filtering) {
        return;
    }
    const QScopedValueRollback guard(m_filtering, true);
    const QString code = filtered(text);
    if (code != text) {
        setText(code);
    }
    emit codeEdited(code);
}

} // namespace velbrook

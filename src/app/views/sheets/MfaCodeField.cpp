#include "app/views/sheets/MfaCodeField.h"

#include "app/views/sheets/SheetStrings.h"
#include "ui_kit/PlainText.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velbrook {

MfaCodeField::MfaCodeField(QWidget *parent) : QWidget(parent), m_field(new QLineEdit)
{
    auto *heading =
        PlainText::label(SheetStrings::twoFactorHeading(), TextStyle::headline, PaletteColor::primaryText);
    auto *explanation =
        PlainText::label(SheetStrings::twoFactorExplanation(), TextStyle::body, PaletteColor::secondaryText);
    explanation->setWordWrap(true);

    m_field->setObjectName(QStringLiteral("verificationCodeField"));
    m_field->setPlaceholderText(SheetStrings::verificationCode());
    m_field->setAccessibleName(SheetStrings::verificationCode());
    m_field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    // textEdited, not textChanged: only what the user typed or pasted is filtered, and the
    // write-back below must not come round again as an edit.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString code = sanitizedCode(text);
        {
            const QSignalBlocker blocker(m_field);
            m_field->setText(code);
        }
        emit codeChanged(code);
    });
    connect(m_field, &QLineEdit::returnPressed, this, &MfaCodeField::submitted);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(heading);
    layout->addWidget(explanation);
    layout->addWidget(m_field);
}

QString MfaCodeField::code() const
{
    return m_field->text();
}

QString MfaCodeField::sanitizedCode(const QString &text)
{
    QString code;
    for (const QChar character : text) {
        // Only "0" to "9": digits of other scripts would pass a digit test but not the service.
        if (character >= u'0' && character <= u'9') {
            code.append(character);
            if (code.size() == codeLength) {
                break;
            }
        }
    }
    return code;
}

} // namespace velbrook

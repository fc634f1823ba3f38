#include "ui_kit/PlainText.h"

#include "ui_kit/PaletteTint.h"

#include <QLabel>

namespace velbrook {

QLabel *PlainText::label(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setText(text);
    return label;
}

QLabel *PlainText::label(const QString &text, TextStyle style, PaletteColor color, QWidget *parent)
{
    QLabel *result = label(text, parent);
    result->setFont(Typography::font(style));
    PaletteTint::apply(result, color);
    return result;
}

QString PlainText::escapedForAction(const QString &text)
{
    QString escaped = text;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

} // namespace velbrook

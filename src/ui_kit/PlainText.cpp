/*
 * Helpers that keep outside text literal. label() builds QLabels fixed to plain text with no text
 * interaction, and its styled overload adds a font and a PaletteTint. escapedForAction doubles
 * ampersands. setToolTip pairs the widget's tooltip with a per-widget event filter that shows it
 * escaped.
 */
#include "ui_kit/PlainText.h"

#include "ui_kit/PaletteTint.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
#include <QToolTip>

namespace velbrook {

namespace {

// Shows its widget's tooltip through QToolTip as escaped rich text, which always reads as
// the characters themselves.
class PlainToolTipFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip) {
            // Every other event goes to the base filter, which lets it through.
            return QObject::eventFilter(watched, event);
        }
        auto *widget = static_cast<QWidget *>(watched);
        const QString text = widget->toolTip();
        // With an empty tooltip, any shown tip is hidden and the event is ignored; returning true
        // still keeps Qt's default tooltip handling from running.
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // convertFromPlainText escapes "<", ">" and "&", so markup-like text is shown as its
            // characters.
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                               Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal), widget, QRect(),
                               widget->toolTipDuration());
        }
        return true;
    }
};

} // namespace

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

void PlainText::setToolTip(QWidget &widget, const QString &text)
{
    widget.setToolTip(text);
    const QString filterName = QStringLiteral("plainToolTip");
    // The filter is found by its object name, so a repeat call only replaces the text and never
    // stacks a second filter. As the widget's child, the filter is deleted with the widget.
    if (!widget.findChild<QObject *>(filterName, Qt::FindDirectChildrenOnly)) {
        auto *filter = new PlainToolTipFilter(&widget);
        filter->setObjectName(filterName);
        widget.installEventFilter(filter);
    }
}

QString PlainText::escapedForAction(const QString &text)
{
    QString escaped = text;
    // "Tom & Jerry" becomes "Tom && Jerry", which a button shows as "Tom & Jerry".
    return escaped.replace(u'&', QStringLiteral("&&"));
}

} // namespace velbrook

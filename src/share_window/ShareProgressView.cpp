/*
 * Builds a waiting screen: a spinner, a title and a wrapping detail, centred vertically between
 * stretches. The text is fixed when the view is built, and nothing here changes it afterwards.
 */
#include "share_window/ShareProgressView.h"

#include "ui_kit/ActivitySpinner.h"
#include "ui_kit/PlainText.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velbrook {

ShareProgressView::ShareProgressView(const QString &title, const QString &detail, QWidget *parent)
    : QWidget(parent)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(32, 32, 32, 32);
    stack->setSpacing(14);
    stack->addStretch(1);
    // Only the spinner needs explicit centring; the labels fill the width and centre their own
    // text.
    stack->addWidget(new ActivitySpinner(32), 0, Qt::AlignHCenter);
    QLabel *titleLabel = PlainText::label(title, TextStyle::headline, PaletteColor::primaryText);
    titleLabel->setAlignment(Qt::AlignHCenter);
    titleLabel->setObjectName(QStringLiteral("progressTitle"));
    stack->addWidget(titleLabel);
    QLabel *detailLabel = PlainText::label(detail, TextStyle::callout, PaletteColor::secondaryText);
    detailLabel->setAlignment(Qt::AlignHCenter);
    detailLabel->setWordWrap(true);
    stack->addWidget(detailLabel);
    // The matching stretch to the one above, splitting the spare height equally.
    stack->addStretch(1);
}

} // namespace velbrook

/*
 * Shows that preparing the share failed: a warning symbol, a fixed title, the model's error
 * message and a retry button, centred vertically between stretches. The view does not retry
 * itself. A click on the button is only re-emitted as retryRequested for the owner to act on. The
 * message follows errorMessageChanged.
 */
#include "share_window/ShareFailureView.h"

#include "share_extension/ShareStrings.h"
#include "share_window/SharePrimaryButton.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velbrook {

ShareFailureView::ShareFailureView(const ShareViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(model),
      m_message(PlainText::label(QString(), TextStyle::body, PaletteColor::secondaryText))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(32, 32, 32, 32);
    stack->setSpacing(16);
    stack->addStretch(1);
    // The symbol is the only widget here given an explicit alignment, because it would otherwise
    // sit at the left of the full-width column.
    stack->addWidget(
        new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), PaletteColor::danger, 38), 0,
        Qt::AlignHCenter);
    QLabel *title =
        PlainText::label(ShareStrings::couldNotPrepare(), TextStyle::title2, PaletteColor::primaryText);
    title->setFont(Typography::font(TextStyle::title2, QFont::DemiBold));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    stack->addWidget(title);
    m_message->setObjectName(QStringLiteral("failureMessage"));
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    // The cap keeps long messages in a readable column of at most 420 pixels.
    m_message->setMaximumWidth(420);
    // Centred by stretches: an aligned label would be laid out at its one-line width.
    auto *messageRow = new QHBoxLayout;
    messageRow->addStretch(1);
    // Factor 100 against 1 per side lets the label take the width up to its cap and centres it
    // with what is left.
    messageRow->addWidget(m_message, 100);
    messageRow->addStretch(1);
    stack->addLayout(messageRow);
    auto *retry = new SharePrimaryButton(ShareStrings::tryAgain());
    retry->setObjectName(QStringLiteral("retryButton"));
    stack->addWidget(retry, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    // Focusing the view hands keyboard focus to the retry button, so Return retries at once.
    setFocusProxy(retry);

    connect(retry, &QPushButton::clicked, this, &ShareFailureView::retryRequested);
    connect(&m_model, &ShareViewModel::errorMessageChanged, this, &ShareFailureView::showError);
    showError();
}

void ShareFailureView::showError()
{
    m_message->setText(m_model.errorMessage().value_or(QString()));
    // With no error the message label is hidden rather than left empty, so it takes no space
    // between the title and the button.
    m_message->setVisible(m_model.errorMessage().has_value());
}

} // namespace velbrook

/*
 * Builds the screen shown once the job is saved but the app has not opened: a symbol, a fixed
 * title, a message and an open button. A click on the button is re-emitted as openAppRequested.
 * showState runs on error and opening-app changes. It shows the model's error if there is one and
 * otherwise the prompt to open the app. It disables the button while the app is being opened.
 */
#include "share_window/ShareQueuedView.h"

#include "share_extension/ShareStrings.h"
#include "share_window/SharePrimaryButton.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolLabel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velbrook {

ShareQueuedView::ShareQueuedView(const ShareViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(model),
      m_message(PlainText::label(QString(), TextStyle::body, PaletteColor::secondaryText)),
      m_open(new SharePrimaryButton(ShareStrings::openVelbrook()))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(16);
    stack->addStretch(1);
    stack->addWidget(new SymbolLabel(QStringLiteral("tray.and.arrow.up.fill"), PaletteColor::accent, 38), 0,
                     Qt::AlignHCenter);
    QLabel *title =
        PlainText::label(ShareStrings::savedToQueue(), TextStyle::title2, PaletteColor::primaryText);
    title->setFont(Typography::font(TextStyle::title2, QFont::DemiBold));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    stack->addWidget(title);
    m_message->setObjectName(QStringLiteral("queuedMessage"));
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    stack->addWidget(m_message);
    m_open->setObjectName(QStringLiteral("openQueuedButton"));
    stack->addWidget(m_open, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    // Focusing the view hands focus to the open button, so Return triggers it.
    setFocusProxy(m_open);

    connect(m_open, &QPushButton::clicked, this, &ShareQueuedView::openAppRequested);
    connect(&m_model, &ShareViewModel::errorMessageChanged, this, &ShareQueuedView::showState);
    connect(&m_model, &ShareViewModel::isOpeningAppChanged, this, &ShareQueuedView::showState);
    showState();
}

void ShareQueuedView::showState()
{
    // An error replaces the prompt rather than adding to it; with none, the prompt shows.
    m_message->setText(m_model.errorMessage().value_or(ShareStrings::openToContinue()));
    // While an open is under way the button is disabled, so no second request can be made until
    // the model clears the flag.
    m_open->setEnabled(!m_model.isOpeningApp());
}

} // namespace velbrook

/*
 * Shows the page for a computer that has no Engineer account yet. It has a centred symbol, a
 * title, a detail text, an error banner and one button. The view only reads the model. A click is
 * passed on as openAppRequested for the owner to act on, and the banner follows the model's error
 * message through errorMessageChanged.
 */
#include "share_window/ShareSetupView.h"

#include "share_extension/ShareStrings.h"
#include "share_window/SharePrimaryButton.h"
#include "ui_kit/ErrorBanner.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velbrook {

ShareSetupView::ShareSetupView(const ShareViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_banner(new ErrorBanner)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(32, 32, 32, 32);
    stack->setSpacing(16);
    // Together with the stretch at the end, this splits the spare height so the content stays
    // vertically centred as the window grows.
    stack->addStretch(1);
    stack->addWidget(new SymbolLabel(QStringLiteral("macbook.and.iphone"), PaletteColor::accent, 40), 0,
                     Qt::AlignHCenter);
    QLabel *title =
        PlainText::label(ShareStrings::setUpTitle(), TextStyle::title2, PaletteColor::primaryText);
    title->setFont(Typography::font(TextStyle::title2, QFont::DemiBold));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    stack->addWidget(title);
    QLabel *detail =
        PlainText::label(ShareStrings::setUpDetail(), TextStyle::body, PaletteColor::secondaryText);
    detail->setAlignment(Qt::AlignHCenter);
    detail->setWordWrap(true);
    // Caps the wrapped text at 390 pixels so its lines stay short on a wide window.
    detail->setMaximumWidth(390);
    // Centred by stretches, not by an alignment: an aligned label is laid out at its
    // one-line width and its wrapped lines are cut off.
    auto *detailRow = new QHBoxLayout;
    detailRow->addStretch(1);
    // A stretch of 100 against 1 on each side gives the label nearly all the width up to its cap,
    // so it wraps at that width and is not squeezed.
    detailRow->addWidget(detail, 100);
    detailRow->addStretch(1);
    stack->addLayout(detailRow);
    // A hand-off that failed says so here, above the button that retries it.
    stack->addWidget(m_banner);
    auto *open = new SharePrimaryButton(ShareStrings::openVelbrook());
    open->setObjectName(QStringLiteral("openAppButton"));
    stack->addWidget(open, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    // Focus given to the page goes to the button, the page's one action.
    setFocusProxy(open);

    connect(open, &QPushButton::clicked, this, &ShareSetupView::openAppRequested);
    connect(&m_model, &ShareViewModel::errorMessageChanged, this, &ShareSetupView::showError);
    // Run once here, so an error already set before the view was built is shown.
    showError();
}

void ShareSetupView::showError()
{
    // No message means empty text and a hidden banner. A message that is present but empty still
    // shows the banner.
    m_banner->setMessage(m_model.errorMessage().value_or(QString()));
    m_banner->setVisible(m_model.errorMessage().has_value());
}

} // namespace velbrook

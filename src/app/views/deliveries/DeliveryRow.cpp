/*
 * Builds one delivery card and keeps it in step with its job. The constructor creates every widget
 * once, wraps the progress, hold and failure-action parts in their own containers so each can be
 * shown or hidden as a unit, wires the three buttons, and ends with setJob. setJob turns the job,
 * the selected account and its lock state into a DeliveryRowPresentation, and calls present() only
 * when that differs from the last one or nothing has been shown yet. present() copies each field
 * onto the widgets. Retry and Remove reach the model through static coroutines that are given only
 * the model pointer and the job id.
 */
#include "app/views/deliveries/DeliveryRow.h"

#include "app/model/AppModel.h"
#include "app/views/ViewStrings.h"
#include "app/views/deliveries/DeliveryStatusBadge.h"
#include "ui_kit/ActivitySpinner.h"
#include "ui_kit/ElidedLabel.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/StatusPill.h"
#include "ui_kit/SurfaceCard.h"
#include "ui_kit/SymbolIcon.h"
#include "ui_kit/SymbolLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velbrook {

namespace {

// The bar counts in thousandths, so a fraction keeps three decimals: a barValue of 0.4567 becomes
// 456, because the cast truncates.
constexpr int barSteps = 1000;

// Replaces a label's text only when it differs, so present() leaves unchanged labels as they are.
void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text) {
        label->setText(text);
    }
}

QPushButton *smallButton(const QString &text, const QString &name)
{
    auto *button = new QPushButton(PlainText::escapedForAction(text));
    button->setObjectName(name);
    button->setFont(Typography::font(TextStyle::callout));
    // Turned off so that, inside a dialog, the button does not become the default button that
    // Enter presses.
    button->setAutoDefault(false);
    return button;
}

QWidget *column(QLayout *layout)
{
    // Wraps a layout in a plain zero-margin widget, so a group of parts can be hidden with one
    // setVisible call.
    auto *widget = new QWidget;
    layout->setContentsMargins(0, 0, 0, 0);
    widget->setLayout(layout);
    return widget;
}

} // namespace

DeliveryRow::DeliveryRow(AppModel &model, OpenDelivery openDelivery, const UploadJob &job, QWidget *parent)
    : QWidget(parent), m_model(model), m_openDelivery(std::move(openDelivery)), m_job(job),
      m_badge(new DeliveryStatusBadge),
      m_artist(PlainText::label(QString(), TextStyle::headline, PaletteColor::primaryText)),
      m_sessionLabel(PlainText::label(QString(), TextStyle::callout, PaletteColor::secondaryText)),
      m_caption(PlainText::label(QString(), TextStyle::caption, PaletteColor::tertiaryText)),
      m_status(new StatusPill(QString(), PaletteColor::secondaryText)), m_progressLine(new ElidedLabel),
      m_percentage(PlainText::label(QString(), TextStyle::callout, PaletteColor::secondaryText)),
      m_bar(new QProgressBar), m_spinner(new ActivitySpinner(14)),
      m_bytes(PlainText::label(QString(), TextStyle::caption, PaletteColor::secondaryText)),
      m_failure(PlainText::label(QString(), TextStyle::caption, PaletteColor::danger)),
      m_retry(smallButton(ViewStrings::retry(), QStringLiteral("deliveryRetry"))),
      m_remove(smallButton(ViewStrings::remove(), QStringLiteral("deliveryRemove"))),
      m_sessionFiles(smallButton(ViewStrings::viewSessionFiles(), QStringLiteral("deliverySessionFiles")))
{
    setObjectName(QStringLiteral("deliveryRow"));
    m_badge->setObjectName(QStringLiteral("deliveryBadge"));
    m_artist->setObjectName(QStringLiteral("deliveryArtist"));
    m_sessionLabel->setObjectName(QStringLiteral("deliverySessionLabel"));
    m_caption->setObjectName(QStringLiteral("deliveryCaption"));
    m_status->setObjectName(QStringLiteral("deliveryStatus"));
    m_progressLine->setObjectName(QStringLiteral("deliveryProgressLine"));
    m_percentage->setObjectName(QStringLiteral("deliveryPercentage"));
    m_bar->setObjectName(QStringLiteral("deliveryProgressBar"));
    m_spinner->setObjectName(QStringLiteral("deliverySpinner"));
    m_bytes->setObjectName(QStringLiteral("deliveryBytes"));
    m_failure->setObjectName(QStringLiteral("deliveryFailure"));
    for (QLabel *label : {m_artist, m_sessionLabel, m_caption, m_failure}) {
        label->setWordWrap(true);
    }

    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addWidget(m_artist);
    lines->addWidget(m_sessionLabel);
    lines->addWidget(m_caption);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(m_badge, 0, Qt::AlignTop);
    header->addLayout(lines, 1);
    header->addWidget(m_status, 0, Qt::AlignTop);

    m_progressLine->setFont(Typography::font(TextStyle::callout));
    m_progressLine->setColor(PaletteColor::secondaryText);
    m_percentage->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_percentage->setFont(Typography::withMonospacedDigits(m_percentage->font()));
    m_bytes->setFont(Typography::withMonospacedDigits(m_bytes->font()));
    auto *lineRow = new QHBoxLayout;
    lineRow->setSpacing(0);
    lineRow->addWidget(m_progressLine, 1);
    lineRow->addSpacing(12);
    lineRow->addWidget(m_percentage);
    m_bar->setRange(0, barSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    // Only Highlight, the filled part of the bar, takes the success colour; the rest comes from a
    // fresh QPalette.
    QPalette barPalette;
    barPalette.setColor(QPalette::Highlight, Palette::color(PaletteColor::success, barPalette));
    m_bar->setPalette(barPalette);
    auto *progress = new QVBoxLayout;
    progress->setSpacing(6);
    progress->addLayout(lineRow);
    progress->addWidget(m_bar);
    // The spinner sits below the bar; present() shows only one of the two at a time.
    progress->addWidget(m_spinner, 0, Qt::AlignLeft);
    progress->addWidget(m_bytes);
    m_progress = column(progress);
    m_progress->setObjectName(QStringLiteral("deliveryProgress"));

    auto *holdRow = new QHBoxLayout;
    holdRow->setSpacing(6);
    holdRow->addWidget(new SymbolLabel(QStringLiteral("lock.shield"), PaletteColor::warning, 14), 0,
                       Qt::AlignTop);
    QLabel *holdText =
        PlainText::label(ViewStrings::heldForPayment(), TextStyle::caption, PaletteColor::warning);
    holdText->setWordWrap(true);
    holdRow->addWidget(holdText, 1);
    m_hold = column(holdRow);
    m_hold->setObjectName(QStringLiteral("deliveryHold"));

    // Only the Remove button's text takes the danger colour; Retry keeps the default.
    QPalette destructive;
    destructive.setColor(QPalette::ButtonText, Palette::color(PaletteColor::danger, destructive));
    m_remove->setPalette(destructive);
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_retry);
    actions->addWidget(m_remove);
    actions->addStretch();
    m_failureActions = column(actions);
    m_failureActions->setObjectName(QStringLiteral("deliveryFailureActions"));

    // The icon is drawn in the current button text colour, so it is set here and again in
    // changeEvent whenever the palette changes.
    refreshSessionFilesIcon();

    auto *card = new SurfaceCard(16);
    QVBoxLayout *content = card->contentLayout();
    content->setSpacing(12);
    content->addLayout(header);
    content->addWidget(m_progress);
    content->addWidget(m_hold);
    content->addWidget(m_failure);
    content->addWidget(m_failureActions);
    content->addWidget(m_sessionFiles, 0, Qt::AlignLeft);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);

    // m_job.id is read at click time, so Retry and Remove act on the job that setJob last stored.
    connect(m_retry, &QPushButton::clicked, this, [this] { retry(&m_model, m_job.id); });
    connect(m_remove, &QPushButton::clicked, this, [this] { remove(&m_model, m_job.id); });
    connect(m_sessionFiles, &QPushButton::clicked, this, [this] {
        // Copies: opening the session may take this screen, and this row, away.
        const OpenDelivery open = m_openDelivery;
        const UploadJob job = m_job;
        if (open) {
            open(job);
        }
    });

    // m_presented is still false here, so this first setJob always reaches present().
    setJob(job);
}

void DeliveryRow::setJob(const UploadJob &job)
{
    m_job = job;
    // With no selected account, locked is passed as false and make() hides the session-files
    // button on its own.
    const std::optional<StoredAccount> account = m_model.selectedAccount();
    const DeliveryRowPresentation shown =
        DeliveryRowPresentation::make(job, account, account && m_model.isLocked(*account));
    // Comparing whole presentations means a reload that changes nothing visible writes no widget,
    // while m_job is still updated above.
    if (!m_presented || shown != m_presentation) {
        present(shown);
    }
}

void DeliveryRow::present(const DeliveryRowPresentation &shown)
{
    m_presentation = shown;
    m_presented = true;

    m_badge->setStatus(shown.statusSymbol, shown.statusColor);
    setTextIfChanged(m_artist, shown.artistName);
    setTextIfChanged(m_sessionLabel, shown.sessionLabel);
    setTextIfChanged(m_caption, shown.caption);
    m_status->setTitle(shown.statusTitle);
    m_status->setColor(shown.statusColor);

    m_progress->setVisible(shown.showsProgress);
    // The same only-if-changed check as the labels get, written out for the ElidedLabel.
    if (m_progressLine->text() != shown.progressLine) {
        m_progressLine->setText(shown.progressLine);
    }
    setTextIfChanged(m_percentage, shown.percentage.value_or(QString()));
    m_percentage->setVisible(shown.percentage.has_value());
    // A bar that cannot tell a share would look full or empty: a spinner says "working".
    m_bar->setVisible(!shown.indeterminate);
    m_spinner->setVisible(shown.indeterminate);
    // When progress shows, make() has already clamped barValue to 0–1, so the value stays within 0
    // to 1000.
    m_bar->setValue(static_cast<int>(shown.barValue * barSteps));
    setTextIfChanged(m_bytes, shown.bytesLine.value_or(QString()));
    m_bytes->setVisible(shown.bytesLine.has_value());

    m_hold->setVisible(shown.showsHold);
    setTextIfChanged(m_failure, shown.failure.value_or(QString()));
    // An empty message still offers Retry and Remove; only the empty line is left out.
    m_failure->setVisible(shown.failure.has_value() && !shown.failure->isEmpty());
    m_failureActions->setVisible(shown.failure.has_value());
    m_sessionFiles->setVisible(shown.showsSessionFiles);

    // Only the artist, the session and the status title are spoken; the progress, hold and failure
    // texts are left out.
    setAccessibleName(shown.artistName + QStringLiteral(", ") + shown.sessionLabel + QStringLiteral(", ") +
                      shown.statusTitle);
}

void DeliveryRow::changeEvent(QEvent *event)
{
    // Icon pixels do not follow the palette, so the icon is redrawn in the new button text colour.
    if (event->type() == QEvent::PaletteChange) {
        refreshSessionFilesIcon();
    }
    QWidget::changeEvent(event);
}

void DeliveryRow::refreshSessionFilesIcon()
{
    m_sessionFiles->setIcon(
        SymbolIcon::icon(QStringLiteral("doc.on.doc"), palette().color(QPalette::ButtonText)));
}

QCoro::Task<> DeliveryRow::retry(AppModel *model, QUuid id)
{
    try {
        // The call sits inside the try block, so an exception thrown by retryJob itself or while
        // it is awaited ends here.
        QCoro::Task<> retrying = model->retryJob(id);
        co_await std::move(retrying);
    } catch (...) {
        // The model shows its own failures; nothing may escape a task nobody awaits.
    }
}

QCoro::Task<> DeliveryRow::remove(AppModel *model, QUuid id)
{
    try {
        // Same shape as retry; the row may already be deleted by the time this returns, which is
        // why only the arguments are used.
        QCoro::Task<> removing = model->removeJob(id);
        co_await std::move(removing);
    } catch (...) {
        // As for retry.
    }
}

} // namespace velbrook

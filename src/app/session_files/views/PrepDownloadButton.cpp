/*
 * Swaps the Download label and icon for a centred spinner while a download runs. refresh()
 * remeasures the labelled size only while idle, so sizeHint() keeps that size, never below the
 * spinner frame, through a download. Palette, font and style changes rerun refresh() so the icon
 * and size follow them.
 */
#include "app/session_files/views/PrepDownloadButton.h"

#include "ui_kit/ActivitySpinner.h"
#include "ui_kit/Palette.h"
#include "ui_kit/SymbolIcon.h"

#include <QEvent>

#include <algorithm>

namespace velbrook {

namespace {
constexpr int spinnerSide = 12;
constexpr int horizontalAir = 12;
} // namespace

PrepDownloadButton::PrepDownloadButton(QWidget *parent)
    : QPushButton(parent), m_spinner(new ActivitySpinner(spinnerSide, this))
{
    setObjectName(QStringLiteral("download"));
    setAutoDefault(false);
    setIconSize(QSize(12, 12));
    m_spinner->setObjectName(QStringLiteral("downloadSpinner"));
    m_spinner->hide();
    refresh();
}

void PrepDownloadButton::setDownloading(bool downloading)
{
    // An unchanged state skips refresh(), so repeated calls neither rebuild the icon nor relayout.
    if (downloading != m_downloading) {
        m_downloading = downloading;
        refresh();
    }
}

void PrepDownloadButton::refresh()
{
    setText(m_downloading ? QString() : QStringLiteral("Download"));
    // Made again when a download ends, while every Download button is still off.
    setIcon(m_downloading ? QIcon()
                          : SymbolIcon::icon(QStringLiteral("arrow.down.to.line"), PaletteColor::primaryText,
                                             palette()));
    m_spinner->setVisible(m_downloading);
    // While downloading, the base hint would measure a button with no text or icon, so the last
    // labelled size stands.
    if (!m_downloading) {
        // A little air beside the label, as the preview button beside it has.
        m_labelledHint = QPushButton::sizeHint() + QSize(horizontalAir, 0);
    }
    // Makes the layout ask sizeHint() again after the label or font changed.
    updateGeometry();
}

QSize PrepDownloadButton::sizeHint() const
{
    // The size with the label, downloading or not.
    return m_labelledHint.expandedTo(spinnerFrame);
}

void PrepDownloadButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    const QSize spinner = m_spinner->sizeHint();
    // Recomputed on each resize to keep the spinner centred: a spinner hinting 12 × 12 in an 82 ×
    // 24 button sits at (35, 6).
    m_spinner->setGeometry(
        QRect(QPoint((width() - spinner.width()) / 2, (height() - spinner.height()) / 2), spinner));
}

void PrepDownloadButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange) {
        refresh();
    }
}

} // namespace velbrook

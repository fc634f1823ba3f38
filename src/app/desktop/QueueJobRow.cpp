/*
 * Lays out one queue row: a symbol icon, the artist name over the session label, and a
 * right-aligned percent column. The constructor builds the widgets once. setJob may be called
 * again on the same row with any later state of any job, because it sets every shown field on each
 * call.
 */
#include "app/desktop/QueueJobRow.h"

#include "app/views/deliveries/DeliveryRowPresentation.h"
#include "ui_kit/ElidedLabel.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolLabel.h"
#include "ui_kit/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velbrook {

QueueJobRow::QueueJobRow(QWidget *parent)
    : QWidget(parent),
      m_icon(new SymbolLabel(QStringLiteral("arrow.up.circle"), PaletteColor::accent, 18, this)),
      m_artist(new ElidedLabel({}, this)), m_session(new ElidedLabel({}, this)),
      m_percent(PlainText::label({}, TextStyle::caption, PaletteColor::secondaryText, this))
{
    m_icon->setObjectName(QStringLiteral("jobIcon"));
    m_artist->setObjectName(QStringLiteral("artistName"));
    m_artist->setFont(Typography::font(TextStyle::callout, QFont::Medium));
    m_session->setObjectName(QStringLiteral("sessionLabel"));
    m_session->setFont(Typography::font(TextStyle::caption2));
    m_session->setColor(PaletteColor::secondaryText);
    m_percent->setObjectName(QStringLiteral("progressPercent"));
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Digits of one width in a column as wide as "100%" keep the names from moving while the
    // number grows.
    m_percent->setFont(Typography::withMonospacedDigits(m_percent->font()));
    m_percent->setMinimumWidth(m_percent->fontMetrics().horizontalAdvance(QStringLiteral("100%")));

    auto *titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(1);
    titles->addWidget(m_artist);
    titles->addWidget(m_session);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    // Only the titles column stretches, so the icon and the percent keep their size and the names
    // take the rest of the width.
    row->addLayout(titles, 1);
    row->addWidget(m_percent, 0, Qt::AlignVCenter);
}

void QueueJobRow::setJob(const UploadJob &job)
{
    // Only a delivered job gets the check mark. Any other status, failed included, sets the arrow
    // back, so a reused row never keeps the icon of an earlier job.
    const bool delivered = job.status == UploadJobStatus::delivered;
    m_icon->setName(delivered ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("arrow.up.circle"));
    m_icon->setColor(delivered ? PaletteColor::success : PaletteColor::accent);
    m_artist->setText(job.artistName);
    m_session->setText(job.sessionLabel);
    // wholePercent turns the job's overall progress into the whole number shown before the percent
    // sign.
    m_percent->setText(QString::number(DeliveryRowPresentation::wholePercent(job.overallProgress())) + u'%');
}

} // namespace velbrook

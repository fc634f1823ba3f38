/*
 * Builds a one-line receipt inside a rounded badge. Three medium caption labels, for engineer,
 * artist and session, each sit behind a small symbol, with chevrons between them. After a stretch
 * comes a demibold file count at the right end. setContent fills all four labels at once and
 * builds one accessible name from them, and the getters read the labels' texts back. paintEvent
 * draws only the badge fill and stroke, and the labels paint themselves.
 */
#include "share_window/DestinationReceipt.h"

#include "ui_kit/ElidedLabel.h"
#include "ui_kit/Palette.h"
#include "ui_kit/SymbolLabel.h"
#include "ui_kit/Typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace velbrook {

namespace {

constexpr qreal cornerRadius = 9;
constexpr int symbolSide = 12;

// Adds a symbol and an empty label to the row as one group with 4 px spacing. It returns the label
// so the constructor can keep it and fill it later in setContent.
ElidedLabel *labelled(QHBoxLayout *row, const QString &symbol, QFont::Weight weight)
{
    auto *group = new QHBoxLayout;
    group->setSpacing(4);
    group->addWidget(new SymbolLabel(symbol, PaletteColor::secondaryText, symbolSide));
    auto *label = new ElidedLabel;
    label->setFont(Typography::font(TextStyle::caption, weight));
    label->setColor(PaletteColor::secondaryText);
    group->addWidget(label);
    row->addLayout(group);
    return label;
}

// The chevron is smaller than the 12 px group symbols and uses the faintest text colour, so it
// reads as a divider.
void separator(QHBoxLayout *row)
{
    row->addWidget(new SymbolLabel(QStringLiteral("chevron.right"), PaletteColor::quaternaryText, 9));
}

} // namespace

DestinationReceipt::DestinationReceipt(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    m_engineer = labelled(row, QStringLiteral("person.wave.2"), QFont::Medium);
    separator(row);
    m_artist = labelled(row, QStringLiteral("music.note"), QFont::Medium);
    separator(row);
    m_session = labelled(row, QStringLiteral("calendar"), QFont::Medium);
    // The extra 8 px keeps a gap before the count even when the stretch has shrunk to nothing. The
    // stretch pushes the count to the right edge.
    row->addSpacing(8);
    row->addStretch(1);
    m_count = labelled(row, QStringLiteral("doc.on.doc"), QFont::DemiBold);
    // The object names let each label be found by name with findChild.
    m_engineer->setObjectName(QStringLiteral("receiptEngineer"));
    m_artist->setObjectName(QStringLiteral("receiptArtist"));
    m_session->setObjectName(QStringLiteral("receiptSession"));
    m_count->setObjectName(QStringLiteral("receiptFileCount"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DestinationReceipt::setContent(const QString &engineer, const QString &artist, const QString &session,
                                    qsizetype fileCount)
{
    m_engineer->setText(engineer);
    m_artist->setText(artist);
    m_session->setText(session);
    // The count is shown as a bare number, with no unit.
    m_count->setText(QString::number(fileCount));
    // The count is read back from its label so that the spoken name matches what is on screen. For
    // example, a file count of 3 gives the engineer, artist and session names followed by "3", all
    // joined with commas.
    setAccessibleName(QStringList{engineer, artist, session, m_count->text()}.join(QStringLiteral(", ")));
}

QString DestinationReceipt::engineer() const
{
    return m_engineer->text();
}

QString DestinationReceipt::artist() const
{
    return m_artist->text();
}

QString DestinationReceipt::session() const
{
    return m_session->text();
}

QString DestinationReceipt::fileCount() const
{
    return m_count->text();
}

void DestinationReceipt::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The same half-pixel inset keeps the one-pixel stroke crisp and inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(shape, Palette::color(PaletteColor::badgeBackground, palette()));
    painter.strokePath(shape, QPen(Palette::color(PaletteColor::stroke, palette()), 1));
}

} // namespace velbrook

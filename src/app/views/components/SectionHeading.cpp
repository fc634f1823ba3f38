/*
 * Lays out a section title above a wrapping detail line, with an optional accessory on the right
 * aligned to the bottom of the text block. The texts can be read back through title() and
 * detail().
 */
#include "app/views/components/SectionHeading.h"

#include "ui_kit/HeadingLabel.h"
#include "ui_kit/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velbrook {

SectionHeading::SectionHeading(const QString &title, const QString &detail, QWidget *accessory,
                               QWidget *parent)
    : QWidget(parent), m_title(new HeadingLabel(title, TextStyle::title2, PaletteColor::primaryText)),
      m_detail(PlainText::label(detail, TextStyle::callout, PaletteColor::secondaryText)),
      m_accessory(accessory)
{
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    // The heading's font is set explicitly to title2 at demi-bold weight after construction.
    m_title->setFont(Typography::font(TextStyle::title2, QFont::DemiBold));
    m_title->setWordWrap(true);
    m_detail->setObjectName(QStringLiteral("sectionDetail"));
    m_detail->setWordWrap(true);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The texts take stretch 1, so the accessory keeps only its own width at the right edge.
    layout->addLayout(texts, 1);
    // A null accessory adds nothing, and the texts span the full width; m_accessory is still
    // stored, possibly as null.
    if (m_accessory) {
        layout->addWidget(m_accessory, 0, Qt::AlignBottom);
    }
}

QString SectionHeading::title() const
{
    return m_title->text();
}

QString SectionHeading::detail() const
{
    return m_detail->text();
}

} // namespace velbrook

/*
 * Builds one card for an owned Studio, with its name and a caption on the left and the button on
 * the right. A click is turned into useRequested carrying the id of the Studio the row holds at
 * that moment.
 */
#include "app/views/studio/StudioRow.h"

#include "app/views/ViewStrings.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/ProminentButton.h"
#include "ui_kit/SurfaceCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velbrook {

StudioRow::StudioRow(const OwnedStudio &studio, QWidget *parent)
    : QWidget(parent), m_studio(studio),
      m_name(PlainText::label(studio.name, TextStyle::headline, PaletteColor::primaryText)),
      m_use(new ProminentButton(ViewStrings::useThisStudio()))
{
    setObjectName(QStringLiteral("studioRow"));
    m_name->setObjectName(QStringLiteral("studioName"));
    m_name->setWordWrap(true);
    m_use->setObjectName(QStringLiteral("useStudio"));
    QLabel *detail =
        PlainText::label(ViewStrings::enrollStudioDetail(), TextStyle::caption, PaletteColor::secondaryText);
    detail->setWordWrap(true);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(m_name);
    texts->addWidget(detail);

    auto *card = new SurfaceCard(16);
    auto *line = new QHBoxLayout;
    // Stretch 1 gives the texts the spare width, while the button keeps its own size and stays
    // vertically centred.
    line->addLayout(texts, 1);
    line->addWidget(m_use, 0, Qt::AlignVCenter);
    card->contentLayout()->addLayout(line);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);

    // Reads m_studio when clicked, not when connected, so an id replaced by setStudio is the one
    // emitted.
    connect(m_use, &QPushButton::clicked, this, [this] { emit useRequested(m_studio.id); });
    setAccessibleName(studio.name);
}

void StudioRow::setStudio(const OwnedStudio &studio)
{
    m_studio = studio;
    // Only a changed name touches the label and the accessible name; an unchanged one leaves both
    // as they are.
    if (m_name->text() != studio.name) {
        m_name->setText(studio.name);
        setAccessibleName(studio.name);
    }
}

} // namespace velbrook

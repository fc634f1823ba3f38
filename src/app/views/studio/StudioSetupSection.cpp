/*
 * Shows the Studios of the setup owner as rows, or a card asking for the owner's sign-in when no
 * stored account owns a Studio. present() works out the owner from the accounts each time and
 * shows exactly one of the two parts. It lets KeyedRows make or update StudioRow widgets keyed by
 * Studio id. A row's click is emitted again with the owner id held when the button is pressed.
 */
#include "app/views/studio/StudioSetupSection.h"

#include "app/views/ViewStrings.h"
#include "app/views/components/PromptCard.h"
#include "app/views/studio/StudioRow.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velbrook {

StudioSetupSection::StudioSetupSection(QWidget *parent)
    : QWidget(parent), m_owner(new QWidget),
      m_ownerHeading(PlainText::label(QString(), TextStyle::headline, PaletteColor::primaryText)),
      m_list(new QWidget), m_rows(new QVBoxLayout(m_list)),
      m_ownerRequired(new PromptCard(QStringLiteral("key.fill"), ViewStrings::ownerRequired(),
                                     ViewStrings::ownerRequiredDetail(), ViewStrings::signInAsOwner()))
{
    setObjectName(QStringLiteral("studioSetup"));
    m_ownerHeading->setObjectName(QStringLiteral("studioOwnerHeading"));
    m_ownerHeading->setWordWrap(true);
    m_ownerRequired->setObjectName(QStringLiteral("ownerRequiredCard"));
    // m_rows was built on m_list, so this layout is the column the rows go in.
    m_list->layout()->setContentsMargins(0, 0, 0, 0);
    m_list->layout()->setSpacing(14);

    QLabel *title = PlainText::label(ViewStrings::setUpStudio(), TextStyle::title, PaletteColor::primaryText);
    title->setObjectName(QStringLiteral("studioSetupTitle"));
    title->setWordWrap(true);
    QLabel *detail =
        PlainText::label(ViewStrings::setUpStudioDetail(), TextStyle::body, PaletteColor::secondaryText);
    detail->setWordWrap(true);
    auto *intro = new QVBoxLayout;
    intro->setSpacing(8);
    intro->addWidget(title);
    intro->addWidget(detail);

    auto *headingLine = new QHBoxLayout;
    headingLine->setSpacing(8);
    headingLine->addWidget(new SymbolLabel(QStringLiteral("building.2"), PaletteColor::primaryText, 16), 0,
                           Qt::AlignVCenter);
    headingLine->addWidget(m_ownerHeading, 1);
    auto *owner = new QVBoxLayout(m_owner);
    owner->setContentsMargins(0, 0, 0, 0);
    owner->setSpacing(14);
    owner->addLayout(headingLine);
    owner->addWidget(m_list);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addLayout(intro);
    layout->addWidget(m_owner);
    layout->addWidget(m_ownerRequired);

    connect(m_ownerRequired, &PromptCard::triggered, this, &StudioSetupSection::ownerSignInRequested);
}

std::optional<StoredAccount> StudioSetupSection::setupOwner(const QList<StoredAccount> &accounts)
{
    // The first match wins: with A (no Studios) then B (two Studios), B is chosen; an empty list
    // gives none.
    for (const StoredAccount &account : accounts) {
        if (!account.ownedStudios.isEmpty()) {
            return account;
        }
    }
    return std::nullopt;
}

void StudioSetupSection::present(const QList<StoredAccount> &accounts)
{
    const std::optional<StoredAccount> owner = setupOwner(accounts);
    // The owner block and the sign-in card are always set to opposite visibility.
    m_owner->setVisible(owner.has_value());
    m_ownerRequired->setVisible(!owner);
    // Read by the row lambdas when a button is pressed; with no owner it becomes an empty string.
    m_ownerID = owner ? owner->id : QString();
    const QString heading = owner ? ViewStrings::studiosOwnedBy(owner->displayName) : QString();
    // Compared first so an unchanged heading is not set again.
    if (m_ownerHeading->text() != heading) {
        m_ownerHeading->setText(heading);
    }
    // With no owner an empty list is passed. Rows are keyed by Studio id: a new id gets a
    // StudioRow from the first function, and a known id is updated through setStudio.
    m_rows.show(
        owner ? owner->ownedStudios : QList<OwnedStudio>(),
        [](const OwnedStudio &studio) { return studio.id; },
        [this](const OwnedStudio &studio) {
            auto *row = new StudioRow(studio, m_list);
            // The owner shown when the button is pressed, not when the row was made.
            connect(row, &StudioRow::useRequested, this,
                    [this](qint64 studioID) { emit useRequested(m_ownerID, studioID); });
            return row;
        },
        [](StudioRow *row, const OwnedStudio &studio) { row->setStudio(studio); });
}

QList<StudioRow *> StudioSetupSection::rows() const
{
    return m_rows.rows();
}

} // namespace velbrook

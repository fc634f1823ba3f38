/*
 * Shows a Studio this computer is enrolled in: its name with a refresh button, the Engineer roster
 * as one RosterRow per Engineer kept in KeyedRows under the Engineer id, and a destructive removal
 * control. It holds no model. present() receives the enrolment, the stored accounts and the
 * loading flag on each call and updates the widgets in place. Button clicks and each row's add
 * request leave only as signals for the owner to act on. rosterAccount matches Engineers to stored
 * accounts by id, so each row can tell whether it is ready.
 */
#include "app/views/studio/EnrolledStudioSection.h"

#include "app/views/ViewStrings.h"
#include "app/views/components/EmptyStateCard.h"
#include "app/views/studio/RosterRow.h"
#include "ui_kit/HeadingLabel.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/StatusPill.h"
#include "ui_kit/SymbolIcon.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velbrook {

EnrolledStudioSection::EnrolledStudioSection(AvatarPictureLoader *pictures, QWidget *parent)
    : QWidget(parent), m_pictures(pictures),
      m_name(PlainText::label(QString(), TextStyle::title, PaletteColor::primaryText)),
      m_refresh(new QPushButton(ViewStrings::refreshRoster())),
      m_empty(new EmptyStateCard(QStringLiteral("person.2.slash"), ViewStrings::noActiveEngineers(),
                                 ViewStrings::noActiveEngineersDetail())),
      m_list(new QWidget), m_rows(new QVBoxLayout(m_list)), m_remove(new QPushButton(ViewStrings::remove()))
{
    setObjectName(QStringLiteral("enrolledStudio"));
    m_name->setObjectName(QStringLiteral("enrolledStudioName"));
    m_name->setWordWrap(true);
    m_refresh->setObjectName(QStringLiteral("refreshRoster"));
    // Auto-default off, so the button never becomes a default that Return would press.
    m_refresh->setAutoDefault(false);
    // A click leaves focus where it was: the button turns itself off while loading, which
    // would otherwise send focus on to the first row as if the keyboard had moved it.
    m_refresh->setFocusPolicy(Qt::TabFocus);
    refreshIcon();
    m_remove->setObjectName(QStringLiteral("removeEnrollment"));
    m_remove->setAutoDefault(false);
    // Only ButtonText is set on this palette, so the remove label takes the danger colour while
    // the button's other roles stay as they were.
    QPalette destructive;
    destructive.setColor(QPalette::ButtonText, Palette::color(PaletteColor::danger, destructive));
    m_remove->setPalette(destructive);
    // layout() here is the QVBoxLayout that was handed to m_rows during construction.
    m_list->layout()->setContentsMargins(0, 0, 0, 0);
    m_list->layout()->setSpacing(10);

    auto *pill = new StatusPill(ViewStrings::sharedMacActive(), PaletteColor::success);
    pill->setObjectName(QStringLiteral("sharedMacPill"));
    QLabel *detail =
        PlainText::label(ViewStrings::sharedMacDetail(), TextStyle::body, PaletteColor::secondaryText);
    detail->setWordWrap(true);
    auto *headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(6);
    headerTexts->addWidget(pill, 0, Qt::AlignLeft);
    headerTexts->addWidget(m_name);
    headerTexts->addWidget(detail);
    auto *header = new QHBoxLayout;
    header->addLayout(headerTexts, 1);
    header->addWidget(m_refresh, 0, Qt::AlignTop);

    auto *rosterTitle = new HeadingLabel(ViewStrings::engineerRoster(), TextStyle::headline, PaletteColor::primaryText);
    rosterTitle->setObjectName(QStringLiteral("rosterHeading"));
    auto *roster = new QVBoxLayout;
    roster->setSpacing(10);
    roster->addWidget(rosterTitle);
    roster->addWidget(m_empty);
    roster->addWidget(m_list);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);

    QLabel *removeTitle =
        PlainText::label(ViewStrings::removeEnrollment(), TextStyle::headline, PaletteColor::primaryText);
    QLabel *removeDetail = PlainText::label(ViewStrings::removeEnrollmentDetail(), TextStyle::caption,
                                            PaletteColor::secondaryText);
    removeDetail->setWordWrap(true);
    auto *removeTexts = new QVBoxLayout;
    removeTexts->setSpacing(3);
    removeTexts->addWidget(removeTitle);
    removeTexts->addWidget(removeDetail);
    auto *removal = new QHBoxLayout;
    removal->addLayout(removeTexts, 1);
    removal->addWidget(m_remove, 0, Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addLayout(header);
    layout->addLayout(roster);
    layout->addWidget(divider);
    layout->addLayout(removal);

    // Both clicks are only forwarded; the section itself performs neither a refresh nor a removal.
    connect(m_refresh, &QPushButton::clicked, this, &EnrolledStudioSection::refreshRequested);
    connect(m_remove, &QPushButton::clicked, this, &EnrolledStudioSection::removeRequested);
}

std::optional<StoredAccount> EnrolledStudioSection::rosterAccount(const QList<StoredAccount> &accounts,
                                                                  const EngineerIdentity &engineer)
{
    for (const StoredAccount &account : accounts) {
        for (const EngineerIdentity &identity : account.engineers) {
            // Matches on id alone, so a change of the Engineer's name or role does not break the
            // match.
            if (identity.id == engineer.id) {
                return account;
            }
        }
    }
    return std::nullopt;
}

void EnrolledStudioSection::present(const EnrolledStudio &enrollment, const QList<StoredAccount> &accounts,
                                    bool isLoading)
{
    // Sets the text only on change, because present runs on every model update and a needless
    // setText would reset the label each time.
    if (m_name->text() != enrollment.studio.name) {
        m_name->setText(enrollment.studio.name);
    }
    // Disabled while the model reports loading, and enabled again by the next present after
    // loading ends.
    m_refresh->setEnabled(!isLoading);
    // Exactly one of the empty card and the list is visible at a time.
    m_empty->setVisible(enrollment.roster.isEmpty());
    m_list->setVisible(!enrollment.roster.isEmpty());
    // Shared by the create and update paths, so a new row and a reused row get the same Engineer
    // and ready state from the same lookup.
    const auto presentRow = [&accounts](RosterRow *row, const EngineerIdentity &engineer) {
        const std::optional<StoredAccount> account = rosterAccount(accounts, engineer);
        row->present(engineer, account ? std::optional(account->email) : std::nullopt);
    };
    m_rows.show(
        enrollment.roster, [](const EngineerIdentity &engineer) { return engineer.id; },
        [this, &presentRow](const EngineerIdentity &engineer) {
            // New rows are parented to m_list and have their add request wired before they are
            // filled in.
            auto *row = new RosterRow(m_pictures, m_list);
            // Each row's add request is re-emitted by the section, carrying the row's Engineer.
            connect(row, &RosterRow::addRequested, this, &EnrolledStudioSection::addRequested);
            presentRow(row, engineer);
            return row;
        },
        presentRow);
}

void EnrolledStudioSection::changeEvent(QEvent *event)
{
    // The refresh icon is drawn in the current ButtonText colour, so a palette change must redraw
    // it or it keeps the old colour.
    if (event->type() == QEvent::PaletteChange) {
        refreshIcon();
    }
    QWidget::changeEvent(event);
}

void EnrolledStudioSection::refreshIcon()
{
    m_refresh->setIcon(
        SymbolIcon::icon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::ButtonText)));
}

QList<RosterRow *> EnrolledStudioSection::rows() const
{
    return m_rows.rows();
}

} // namespace velbrook

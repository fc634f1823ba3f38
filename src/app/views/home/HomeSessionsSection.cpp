/*
 * Shows the account's sessions under a heading with Refresh, above one of three states: a spinner
 * card, an empty-state card or the list of session buttons. present chooses the state from the
 * sessions and the loading flag. It then hands the list to KeyedRows with a key by session id, a
 * builder for new buttons and an updater that calls setSession. Clicks leave as signals: Refresh
 * as refreshRequested, a row as sessionOpened. The refresh icon is drawn again whenever the
 * palette changes.
 */
#include "app/views/home/HomeSessionsSection.h"

#include "app/views/ViewStrings.h"
#include "app/views/components/EmptyStateCard.h"
#include "app/views/components/SectionHeading.h"
#include "app/views/components/SessionRow.h"
#include "app/views/components/SessionRowButton.h"
#include "ui_kit/ActivitySpinner.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SurfaceCard.h"
#include "ui_kit/SymbolIcon.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velbrook {

namespace {

QWidget *makeLoadingCard()
{
    auto *card = new SurfaceCard(16);
    card->setObjectName(QStringLiteral("sessionsLoading"));
    // The minimum height keeps the card from collapsing below loadingCardHeight. The Maximum
    // policy keeps it from stretching past its size hint.
    card->setMinimumHeight(HomeSessionsSection::loadingCardHeight);
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *spinner = new ActivitySpinner(20);
    QLabel *label =
        PlainText::label(ViewStrings::loadingSessions(), TextStyle::callout, PaletteColor::secondaryText);
    label->setObjectName(QStringLiteral("sessionsLoadingLabel"));
    QVBoxLayout *content = card->contentLayout();
    content->setSpacing(8);
    content->addStretch();
    content->addWidget(spinner, 0, Qt::AlignHCenter);
    content->addWidget(label, 0, Qt::AlignHCenter);
    content->addStretch();
    card->setAccessibleName(ViewStrings::loadingSessions());
    return card;
}

} // namespace

HomeSessionsSection::HomeSessionsSection(AvatarPictureLoader *pictures, QWidget *parent)
    : QWidget(parent), m_pictures(pictures), m_refresh(new QPushButton(ViewStrings::refresh())),
      m_loading(makeLoadingCard()),
      m_empty(new EmptyStateCard(QStringLiteral("calendar.badge.checkmark"), ViewStrings::noSessions(),
                                 ViewStrings::noSessionsDetail())),
      m_list(new QWidget), m_rows(new QVBoxLayout(m_list))
{
    setObjectName(QStringLiteral("homeSessions"));
    m_refresh->setObjectName(QStringLiteral("sessionsRefresh"));
    m_refresh->setAutoDefault(false);
    // A click leaves focus where it was: the button turns itself off while loading, which
    // would otherwise send focus on to the first row as if the keyboard had moved it.
    m_refresh->setFocusPolicy(Qt::TabFocus);
    refreshIcon();
    m_list->setObjectName(QStringLiteral("sessionList"));
    // m_list's layout is the one m_rows was built on, so its margins and spacing apply to the
    // session rows.
    m_list->layout()->setContentsMargins(0, 0, 0, 0);
    m_list->layout()->setSpacing(12);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new SectionHeading(ViewStrings::availableSessions(),
                                         ViewStrings::availableSessionsDetail(), m_refresh));
    layout->addWidget(m_loading);
    layout->addWidget(m_empty);
    layout->addWidget(m_list);

    connect(m_refresh, &QPushButton::clicked, this, &HomeSessionsSection::refreshRequested);
}

void HomeSessionsSection::present(const QList<EligibleSession> &sessions, bool isLoading)
{
    // While loading, a list already shown stays and both cards hide. With no sessions, loading
    // shows the spinner and not loading shows the empty card.
    m_refresh->setEnabled(!isLoading);
    m_loading->setVisible(isLoading && sessions.isEmpty());
    m_empty->setVisible(!isLoading && sessions.isEmpty());
    // The list's visibility ignores isLoading. That is what keeps a shown list in place during a
    // reload.
    m_list->setVisible(!sessions.isEmpty());
    m_rows.show(
        sessions, [](const EligibleSession &session) { return session.id; },
        [this](const EligibleSession &session) {
            auto *button = new SessionRowButton(new SessionRow(m_pictures, session), m_list);
            button->setToolTip(ViewStrings::openSessionTooltip());
            button->setAccessibleDescription(ViewStrings::openSessionHint());
            // The session is read from the row at click time rather than captured when the button
            // was built, because the updater may have replaced it with setSession since.
            connect(button, &SessionRowButton::clicked, this, [this, button] {
                // A copy: opening the session may take this screen away.
                const EligibleSession session = button->row()->session();
                emit sessionOpened(session);
            });
            return button;
        },
        [](SessionRowButton *button, const EligibleSession &session) { button->setSession(session); });
}

void HomeSessionsSection::changeEvent(QEvent *event)
{
    // The icon's colour is fixed when it is made, so it has to be made again when the palette
    // changes.
    if (event->type() == QEvent::PaletteChange) {
        refreshIcon();
    }
    QWidget::changeEvent(event);
}

void HomeSessionsSection::refreshIcon()
{
    m_refresh->setIcon(
        SymbolIcon::icon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::ButtonText)));
}

QList<SessionRowButton *> HomeSessionsSection::rows() const
{
    return m_rows.rows();
}

} // namespace velbrook

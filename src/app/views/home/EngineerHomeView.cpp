/*
 * Builds the Engineer home as one column: header, setup card, locked card, sessions and recent
 * deliveries. refresh runs again on every connected model signal and works out each part's
 * visibility from the selected account. Button presses and row clicks go to the window through
 * Actions by way of call, which runs a copy of the callback. The locked card keeps the account it
 * was drawn for, so Unlock acts on that account even if the model moves on before the click.
 */
#include "app/views/home/EngineerHomeView.h"

#include "app/model/AppModel.h"
#include "app/views/RunDetached.h"
#include "app/views/ScreenFrame.h"
#include "app/views/ViewStrings.h"
#include "app/views/components/FinderReadyBadge.h"
#include "app/views/components/PromptCard.h"
#include "app/views/home/HomeHeader.h"
#include "app/views/home/HomeSessionsSection.h"
#include "app/views/home/RecentDeliveriesSection.h"

#include <QVBoxLayout>

namespace velbrook {

namespace {
// A copy of the action runs: what it opens may take this screen, and the action, away.
template <typename Action, typename... Arguments> void call(const Action &action, Arguments... arguments)
{
    // An empty std::function converts to false, so an unset action does nothing. Running a copy
    // keeps the callable alive even if the view that holds m_actions is destroyed during the call.
    if (const Action copy = action) {
        copy(arguments...);
    }
}
} // namespace

// m_recent gets m_actions.openDelivery. This works only because m_actions is declared, and so
// initialised, before the widget members. Reading the `actions` parameter there would read a
// moved-from object.
EngineerHomeView::EngineerHomeView(AppModel &model, AvatarPictureLoader *pictures, Actions actions,
                                   QWidget *parent)
    : QWidget(parent), m_model(model), m_actions(std::move(actions)), m_header(new HomeHeader),
      m_setup(new PromptCard(QStringLiteral("person.badge.plus"), ViewStrings::connectEngineer(),
                             ViewStrings::connectEngineerDetail(), ViewStrings::addEngineerAccount())),
      m_locked(new PromptCard(QStringLiteral("lock.fill"), QString(), QString(), QString())),
      m_sessions(new HomeSessionsSection(pictures)),
      m_recent(new RecentDeliveriesSection(model, m_actions.openDelivery))
{
    setObjectName(QStringLiteral("engineerHomeView"));
    setWindowTitle(ViewStrings::homeTitle());
    m_setup->setObjectName(QStringLiteral("setupCard"));
    m_locked->setObjectName(QStringLiteral("lockedCard"));

    QVBoxLayout *column = ScreenFrame::install(this, QStringLiteral("homeScroll"), maximumContentWidth);
    column->setSpacing(24);
    column->addWidget(m_header);
    column->addWidget(m_setup);
    column->addWidget(m_locked);
    column->addWidget(m_sessions);
    column->addWidget(m_recent);
    column->addStretch();

    connect(m_setup, &PromptCard::triggered, this, [this] { call(m_actions.addEngineer); });
    connect(m_locked, &PromptCard::triggered, this, &EngineerHomeView::unlock);
    connect(m_sessions, &HomeSessionsSection::refreshRequested, this, &EngineerHomeView::refreshSessions);
    connect(m_sessions, &HomeSessionsSection::sessionOpened, this,
            [this](const EligibleSession &session) { call(m_actions.openSession, session); });

    // Each of the five model signals leads to the same full refresh. refresh recomputes everything
    // from the model, so extra calls only repeat work.
    for (auto changed : {&AppModel::stateChanged, &AppModel::selectedAccountIDChanged,
                         &AppModel::sessionsChanged, &AppModel::isLoadingChanged, &AppModel::stateReloaded}) {
        connect(&m_model, changed, this, &EngineerHomeView::refresh);
    }
    // The first refresh sets visibility and content before anything is shown.
    refresh();
}

void EngineerHomeView::refresh()
{
    const std::optional<StoredAccount> account = m_model.selectedAccount();
    const bool hasEngineers = account && !account->engineers.isEmpty();
    const bool locked = account && m_model.isLocked(*account);
    // `usable` ignores engineers. An unlocked account with no Engineers therefore shows the setup
    // card and its recent deliveries together.
    const bool usable = account && !locked;

    m_header->badge()->setReady(hasEngineers && !locked);

    m_setup->setVisible(!hasEngineers);
    m_locked->setVisible(hasEngineers && locked);
    // Cleared whenever the locked card hides, so unlock does nothing unless the card is showing.
    m_shownLockedAccount = hasEngineers && locked ? account : std::nullopt;
    if (m_shownLockedAccount) {
        if (account->needsReauthentication == true) {
            m_locked->setContent(QStringLiteral("lock.fill"), ViewStrings::signInToReconnect(),
                                 ViewStrings::signInToReconnectDetail(), ViewStrings::signInAgain());
        } else {
            m_locked->setContent(QStringLiteral("lock.fill"), ViewStrings::sessionsLocked(),
                                 ViewStrings::sessionsLockedDetail(account->displayName),
                                 ViewStrings::unlockAccount(account->displayName));
        }
    }

    m_sessions->setVisible(hasEngineers && !locked);
    if (hasEngineers && !locked) {
        // Sessions are presented only while the section is visible. A hidden section keeps
        // whatever it last showed.
        m_sessions->present(m_model.sessions(), m_model.isLoading());
    }

    m_recent->setVisible(usable);
    // When the account is not usable, an empty list is presented so the hidden rows do not keep a
    // locked or absent account's jobs.
    m_recent->present(usable ? m_model.selectedAccountJobs() : QList<UploadJob>());
}

void EngineerHomeView::unlock()
{
    if (m_shownLockedAccount) {
        call(m_actions.unlockEngineer, *m_shownLockedAccount);
    }
}

void EngineerHomeView::refreshSessions()
{
    // The account as it is now: the section shows only while it is an unlocked Engineer.
    const std::optional<StoredAccount> account = m_model.selectedAccount();
    // The account is checked again here rather than trusting the section's visibility: the request
    // may arrive after the account was switched or locked.
    if (!account || account->engineers.isEmpty() || m_model.isLocked(*account)) {
        return;
    }
    // The load is not awaited. The view updates only through the model signals connected in the
    // constructor.
    runDetached(m_model.loadSessions(*account));
}

} // namespace velbrook

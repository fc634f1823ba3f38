#include "app/shell/RootView.h"

#include "app/model/AppModel.h"
#include "app/shell/AccountMenuButton.h"
#include "app/shell/BannerOverlay.h"
#include "app/shell/PlaceholderScreen.h"
#include "app/shell/RootSheets.h"
#include "app/shell/Sidebar.h"
#include "app/views/sheets/SheetPresenter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>

namespace velbrook {

namespace {
constexpr int bannerTop = 12;
constexpr int bannerWidest = 620;
constexpr int bannerSideMargin = 16;
constexpr int sidebarNarrowest = 210;
constexpr int sidebarIdeal = 230;
constexpr int sidebarWidest = 280;
} // namespace

RootView::RootView(AppModel &model, UrlOpener &browser, AvatarPictureLoader &pictures, ScreenFactory screens,
                   QWidget *parent)
    : QMainWindow(parent), m_model(model), m_screens(std::move(screens)),
      m_presenter(new SheetPresenter(*this, this)),
      m_rootSheets(new RootSheets(model, *m_presenter, browser, pictures, this)),
      m_sidebar(new Sidebar(model, pictures)), m_accountMenu(new AccountMenuButton(model)),
      m_splitter(new QSplitter(Qt::Horizontal)), m_detail(new QStackedWidget),
      m_uploadsOffBanner(new BannerOverlay), m_banner(new BannerOverlay),
      m_selectedAccount([this](const std::optional<QString> &) { resetSessionPath(); })
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(appName());
    setMinimumSize(smallestSize);
    resize(idealSize);

    m_context = std::make_unique<ScreenContext>(ScreenContext{
        model,
        browser,
        pictures,
        *m_presenter,
        [this] { requestSignIn(SignInIntent::engineer()); },
        [this](const StoredAccount &account) { unlockEngineer(account); },
        [this](const EligibleSession &session) {
            if (const std::optional<StoredAccount> selected = m_model.selectedAccount()) {
                openSessionFiles(selected->id, session.id);
            }
        },
        [this](const UploadJob &job) { openSessionFiles(job.accountID, job.bookingID); },
        [this] { requestSignIn(SignInIntent::studioOwner()); },
        [this](const EngineerIdentity &engineer) {
            m_model.setRequestedSignInIntent(SignInIntent::rosterEngineer(engineer));
        },
    });

    auto *toolbar = addToolBar(QStringLiteral("Account"));
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    toolbar->addWidget(m_accountMenu);

    m_sidebar->setMinimumWidth(sidebarNarrowest);
    m_sidebar->setMaximumWidth(sidebarWidest);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({sidebarIdeal, idealSize.width() - sidebarIdeal});

    auto *central = new QWidget;
    m_centralLayout = new QHBoxLayout(central);
    m_centralLayout->setContentsMargins(0, 0, 0, 0);
    m_centralLayout->addWidget(m_splitter);
    setCentralWidget(central);
    // An error is laid over the content, not into it: a passing message must not push the
    // screens down. The reason uploads are off stays for good, so the screens move down
    // below it (placeBanners) rather than lose their top to it.
    m_uploadsOffBanner->setParent(central);
    m_uploadsOffBanner->setObjectName(QStringLiteral("uploadsOffBanner"));
    m_uploadsOffBanner->hide();
    m_banner->setParent(central);
    m_banner->setObjectName(QStringLiteral("windowErrorBanner"));
    m_banner->hide();
    central->installEventFilter(this);

    connect(m_banner, &BannerOverlay::clicked, this, [this] { m_model.setErrorMessage(std::nullopt); });
    connect(m_sidebar, &Sidebar::destinationChosen, this, &RootView::setDestination);
    connect(m_accountMenu, &AccountMenuButton::accountChosen, this, &RootView::chooseAccount);
    connect(m_accountMenu, &AccountMenuButton::addEngineerRequested, this,
            [this] { requestSignIn(SignInIntent::engineer()); });
    connect(m_accountMenu, &AccountMenuButton::addStudioOwnerRequested, this,
            [this] { requestSignIn(SignInIntent::studioOwner()); });
    connect(m_accountMenu, &AccountMenuButton::removalRequested, this, &RootView::requestAccountRemoval);

    for (auto signal :
         {&AppModel::stateChanged, &AppModel::stateReloaded, &AppModel::isProcessingUploadsChanged,
          &AppModel::errorMessageChanged, &AppModel::uploadsOffReasonChanged,
          &AppModel::selectedAccountIDChanged, &AppModel::requestedSignInIntentChanged,
          &AppModel::requestedRouteChanged, &AppModel::requestedOAuthUnlockChanged,
          &AppModel::requiresMfaChanged, &AppModel::authenticationSheetOpenChanged}) {
        connect(&m_model, signal, this, &RootView::scheduleSync);
    }
    m_selectedAccount.observe(m_model.selectedAccountID());
    showDetail();
    refreshBanners();
    // Requests made before the window existed are acted on too.
    scheduleSync();
}

RootView::~RootView()
{
    // The sheet still open tells the model it went while QWidget deletes the children,
    // after this object has stopped being a RootView: the model's answer must not reach it.
    disconnect(&m_model, nullptr, this, nullptr);
}

void RootView::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_started) {
        m_started = true;
        // Runs once per model however often it is called; the task finishes on its own.
        m_model.start();
    }
}

bool RootView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == centralWidget() && event->type() == QEvent::Resize) {
        placeBanners();
    }
    return QMainWindow::eventFilter(watched, event);
}

void RootView::scheduleSync()
{
    if (m_syncScheduled) {
        return;
    }
    m_syncScheduled = true;
    QTimer::singleShot(0, this, &RootView::sync);
}

void RootView::sync()
{
    m_syncScheduled = false;
    m_selectedAccount.observe(m_model.selectedAccountID());
    applyRequestedRoute();
    if (const std::optional<OAuthUnlockRequest> request = m_model.requestedOAuthUnlock()) {
        // The model clears the request as the unlock starts; the task finishes on its own.
        m_model.handleOAuthUnlockRequest(*request);
    }
    m_rootSheets->sync();
    m_sidebar->refresh();
    m_accountMenu->refresh();
    refreshBanners();
}

void RootView::applyRequestedRoute()
{
    const std::optional<AppRequestedRoute> route = m_model.requestedRoute();
    if (!route) {
        return;
    }
    resetSessionPath();
    switch (*route) {
    case AppRequestedRoute::sessions:
        setDestination(SidebarDestination::home);
        break;
    case AppRequestedRoute::deliveries:
        setDestination(SidebarDestination::deliveries);
        break;
    case AppRequestedRoute::studio:
        setDestination(SidebarDestination::studio);
        break;
    }
    // Back to none, so the same request made again is a change again.
    m_model.setRequestedRoute(std::nullopt);
}

void RootView::setDestination(SidebarDestination destination)
{
    m_sidebar->setDestination(destination);
    if (destination == m_destination) {
        return;
    }
    m_destination = destination;
    resetSessionPath();
    showDetail();
}

void RootView::openSessionFiles(const QString &accountID, qint64 bookingID)
{
    const std::optional<StoredAccount> selected = m_model.selectedAccount();
    if (!selected || selected->id != accountID || selected->engineers.isEmpty() ||
        m_model.isLocked(*selected)) {
        return;
    }
    m_sessionPath.append(SessionFilesDestination{accountID, bookingID});
    showDetail();
}

void RootView::resetSessionPath()
{
    if (m_sessionPath.isEmpty()) {
        return;
    }
    m_sessionPath.clear();
    showDetail();
}

void RootView::showDetail()
{
    // A files screen stays while its entry does: when its account locks it drops the
    // session itself and shows why, and it loads again once the account is unlocked. A
    // screen rebuilt for that would lose the user's place and could not close its alerts.
    std::optional<SessionFilesDestination> files;
    if (!m_sessionPath.isEmpty()) {
        files = m_sessionPath.constLast();
    }
    const bool same = files ? files == m_shownFiles : !m_shownFiles && m_shownDestination == m_destination;
    if (same && m_detailScreen) {
        return;
    }
    // Every screen starts afresh: no state of an earlier visit carries over.
    QWidget *screen = nullptr;
    if (files) {
        if (m_screens.sessionFiles) {
            screen = m_screens.sessionFiles(*m_context, *files, [this] { resetSessionPath(); });
        }
    } else if (const ScreenFactory::Screen &make = m_screens.screen(m_destination)) {
        screen = make(*m_context);
    }
    if (!screen) {
        screen = new PlaceholderScreen(QStringLiteral("empty"), QString());
    }
    m_shownFiles = files;
    m_shownDestination = files ? std::nullopt : std::optional(m_destination);
    QWidget *previous = m_detailScreen;
    m_detailScreen = screen;
    m_detail->addWidget(screen);
    m_detail->setCurrentWidget(screen);
    // One rule for every page: its title names the window, beside the app's name.
    const QString title = screen->windowTitle();
    setWindowTitle(title.isEmpty() || title == appName() ? appName() : title + QStringLiteral(" — ") + appName());
    if (previous) {
        m_detail->removeWidget(previous);
        previous->deleteLater();
    }
}

void RootView::requestSignIn(const SignInIntent &intent)
{
    m_model.setRequestedSignInIntent(intent);
}

void RootView::chooseAccount(const StoredAccount &account)
{
    if (!account.engineers.isEmpty() && m_model.isLocked(account)) {
        unlockEngineer(account);
        return;
    }
    m_model.selectAccount(account);
}

void RootView::unlockEngineer(const StoredAccount &account)
{
    m_rootSheets->unlockEngineer(account);
}

void RootView::requestAccountRemoval(const StoredAccount &account)
{
    m_rootSheets->requestAccountRemoval(account);
}

void RootView::refreshBanners()
{
    const auto showIn = [](BannerOverlay *banner, const std::optional<QString> &message) {
        if (!message) {
            banner->hide();
            return;
        }
        if (banner->message() != *message) {
            banner->setMessage(*message);
        }
        banner->show();
        banner->raise();
    };
    const std::optional<QString> &reason = m_model.uploadsOffReason();
    const std::optional<QString> &error = m_model.errorMessage();
    showIn(m_uploadsOffBanner, reason);
    // The same sentence as an error (a change refused where the file system locks nothing)
    // is in view already, above.
    showIn(m_banner, error == reason ? std::nullopt : error);
    placeBanners();
}

void RootView::placeBanners()
{
    const QWidget *area = centralWidget();
    const int width = std::min(bannerWidest, area->width() - 2 * bannerSideMargin);
    const auto place = [&](BannerOverlay *banner, int top) {
        const int height = banner->heightForWidth(width);
        banner->setGeometry((area->width() - width) / 2, top, width, height);
        return top + height;
    };
    int contentTop = 0;
    if (!m_uploadsOffBanner->isHidden()) {
        contentTop = place(m_uploadsOffBanner, bannerTop) + bannerTop;
    }
    m_centralLayout->setContentsMargins(0, contentTop, 0, 0);
    if (!m_banner->isHidden()) {
        place(m_banner, contentTop + bannerTop);
    }
}

} // namespace velbrook

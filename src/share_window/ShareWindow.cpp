#include "share_window/ShareWindow.h"

#include "share_extension/ShareStrings.h"
#include "share_window/PageScroller.h"
#include "share_window/ShareAccountListView.h"
#include "share_window/ShareConfirmView.h"
#include "share_window/ShareFailureView.h"
#include "share_window/ShareFooter.h"
#include "share_window/ShareHeader.h"
#include "share_window/ShareProgressView.h"
#include "share_window/ShareQueuedView.h"
#include "share_window/ShareRevalidationLoop.h"
#include "share_window/ShareSessionListView.h"
#include "share_window/ShareSetupView.h"
#include "share_window/ShareUnlockView.h"
#include "share_window/SymbolButton.h"
#include "ui_kit/PaletteTint.h"
#include "ui_kit/SymbolIcon.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace velbrook {

namespace {

using Phase = ShareViewModel::Phase;

// A model operation started by a control: it runs on by itself. The operations catch
// their own failures; anything that still escapes must not end the program.
QCoro::Task<> detached(QCoro::Task<> operation)
{
    try {
        co_await std::move(operation);
    } catch (...) {
    }
}

void launch(QCoro::Task<> operation)
{
    detached(std::move(operation));
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    PaletteTint::apply(line, PaletteColor::quaternaryText);
    return line;
}

} // namespace

ShareWindow::ShareWindow(ShareViewModel &model, AvatarPictureLoader *pictures,
                         std::chrono::milliseconds revalidationInterval, QWidget *parent)
    : QWidget(parent), m_model(model), m_header(new ShareHeader(model)), m_stack(new QStackedWidget),
      m_footer(new ShareFooter(model)),
      m_loop(new ShareRevalidationLoop([&model] { return model.revalidateSelection(); }, revalidationInterval,
                                       this))
{
    setWindowTitle(ShareStrings::windowTitle());
    setWindowIcon(SymbolIcon::appIcon());
    setMinimumSize(440, 320);
    setMaximumSize(560, 440);
    // It opens in front of the user: on the screen the pointer is on, which is where the
    // file manager that started it is.
    const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        const QMargins frame = frameAllowance();
        const QRect placed = placement(QSize(520, 380), minimumSize(), screen->availableGeometry(), frame);
        resize(placed.size());
        // Before the window exists, move() places its frame: the title bar starts where it
        // was meant to, however tall the window manager draws it.
        move(placed.topLeft() - QPoint(frame.left(), frame.top()));
    } else {
        resize(520, 380);
    }
    setAutoFillBackground(true);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_header);
    stack->addWidget(divider());
    stack->addWidget(m_stack, 1);
    stack->addWidget(divider());
    stack->addWidget(m_footer);

    addPage(Phase::loadingFiles,
            new ShareProgressView(ShareStrings::readingSelection(), ShareStrings::readingSelectionDetail()));
    addPage(Phase::needsAppSetup, new ShareSetupView(model));
    addPage(Phase::chooseAccount, new ShareAccountListView(model, pictures));
    addPage(Phase::unlockAccount, new ShareUnlockView(model, pictures));
    addPage(Phase::loadingSessions,
            new ShareProgressView(ShareStrings::loadingSessions(), ShareStrings::loadingSessionsDetail()));
    addPage(Phase::chooseSession, new ShareSessionListView(model, pictures));
    addPage(Phase::confirm, new ShareConfirmView(model));
    addPage(Phase::queuing,
            new ShareProgressView(ShareStrings::queuingDelivery(), ShareStrings::queuingDeliveryDetail()));
    addPage(Phase::queued, new ShareQueuedView(model));
    addPage(Phase::failed, new ShareFailureView(model));

    wire();
    connect(&m_model, &ShareViewModel::phaseChanged, this, &ShareWindow::showPhase);
    showPhase();
}

ShareWindow::~ShareWindow() = default;

void ShareWindow::addPage(Phase phase, QWidget *page)
{
    auto *scroller = new PageScroller(page);
    m_pages.insert(phase, scroller);
    m_stack->addWidget(scroller);
}

QWidget *ShareWindow::page(Phase phase) const
{
    return m_pages.value(phase)->page();
}

QRect ShareWindow::placement(const QSize &size, const QSize &minimum, const QRect &available,
                             const QMargins &frame)
{
    const QRect room = available.marginsRemoved(frame);
    const QSize fitted = size.boundedTo(room.size()).expandedTo(minimum);
    QRect placed(QPoint(), fitted);
    placed.moveCenter(room.center());
    // A screen smaller than the smallest window: its title bar stays in view.
    placed.moveLeft(std::max(room.left(), placed.left()));
    placed.moveTop(std::max(room.top(), placed.top()));
    return placed;
}

QMargins ShareWindow::frameAllowance() const
{
    // The window manager's frame is known only once the window is on screen. A style's
    // title bar and frame, as drawn for windows inside windows, stand in for it.
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    return QMargins(border, titleBar + border, border, border);
}

QWidget *ShareWindow::currentPage() const
{
    return static_cast<PageScroller *>(m_stack->currentWidget())->page();
}

void ShareWindow::wire()
{
    ShareViewModel &model = m_model;
    connect(this, &ShareWindow::closeRequested, this, [&model] { model.close(); });
    connect(m_header->closeButton(), &QAbstractButton::clicked, this, &ShareWindow::requestClose);
    // A disabled close button ignores the click, so Escape does nothing while queuing.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_header->closeButton(), &QAbstractButton::click);

    connect(m_footer, &ShareFooter::backRequested, this, [&model] { model.backToSessions(); });
    connect(m_footer, &ShareFooter::changeEngineerRequested, this, [&model] { model.changeEngineer(); });
    connect(m_footer, &ShareFooter::sendRequested, this, [&model] { launch(model.queueDelivery()); });

    connect(static_cast<ShareSetupView *>(page(Phase::needsAppSetup)), &ShareSetupView::openAppRequested,
            this, [&model] { launch(model.openAppSetup()); });
    connect(static_cast<ShareAccountListView *>(page(Phase::chooseAccount)),
            &ShareAccountListView::accountChosen, this,
            [&model](const StoredAccount &account) { launch(model.selectAccount(account)); });
    auto *unlock = static_cast<ShareUnlockView *>(page(Phase::unlockAccount));
    connect(unlock, &ShareUnlockView::unlockRequested, this, [&model] { launch(model.unlock()); });
    connect(unlock, &ShareUnlockView::providerChosen, this,
            [&model](OAuthProvider provider) { launch(model.openReauthentication(provider)); });
    connect(unlock, &ShareUnlockView::changeEngineerRequested, this, [&model] { model.changeEngineer(); });
    connect(static_cast<ShareSessionListView *>(page(Phase::chooseSession)),
            &ShareSessionListView::sessionChosen, this,
            [&model](const EligibleSession &session) { model.selectSession(session); });
    connect(static_cast<ShareQueuedView *>(page(Phase::queued)), &ShareQueuedView::openAppRequested, this,
            [&model] { launch(model.openQueuedJob()); });
    connect(static_cast<ShareFailureView *>(page(Phase::failed)), &ShareFailureView::retryRequested, this,
            [&model] { launch(model.retry()); });
}

void ShareWindow::showPhase()
{
    PageScroller *scroller = m_pages.value(m_model.phase());
    m_stack->setCurrentWidget(scroller);
    // Every step opens at its top: its heading, and on the unlock step whose account it is.
    scroller->scrollToTop();
    // Each step starts with the keyboard on its main control; the confirm step's is the
    // send button in the footer.
    if (m_model.phase() == Phase::confirm) {
        m_footer->sendButton()->setFocus();
    } else {
        scroller->page()->setFocus();
    }
}

void ShareWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started) {
        return;
    }
    m_started = true;
    launch(m_model.start());
    m_loop->start();
}

void ShareWindow::closeEvent(QCloseEvent *event)
{
    // Only the model ends the share; the program then exits with its outcome.
    event->ignore();
    // Files half-way into the queue must not be cut off.
    if (m_model.phase() == Phase::queuing) {
        return;
    }
    requestClose();
}

void ShareWindow::keyPressEvent(QKeyEvent *event)
{
    // Return sends from the confirm step: it is that step's default action.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_model.phase() == Phase::confirm && m_footer->sendButton()->isEnabled()) {
        m_footer->sendButton()->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ShareWindow::requestClose()
{
    emit closeRequested();
}

} // namespace velbrook

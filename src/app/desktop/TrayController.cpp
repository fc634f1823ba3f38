/*
 * Drives the tray icon and its queue panel, a popup QFrame holding a MenuBarQueueView. The
 * constructor sets the icon image from the model's processing state, follows later changes, and
 * installs the icon with a menu and a click handler that toggles the panel. togglePanel places the
 * panel beside the pointer through panelPosition. The hide filter records when the panel closed,
 * so the click that closed it does not reopen it.
 */
#include "app/desktop/TrayController.h"

#include "app/desktop/DesktopStrings.h"
#include "app/desktop/MenuBarQueueView.h"
#include "app/desktop/TrayHost.h"
#include "app/model/AppModel.h"

#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace velbrook {

namespace {
constexpr qint64 closingClickMs = 300;
} // namespace

TrayController::TrayController(TrayHost &host, AppModel &model, QObject *parent)
    : QObject(parent), m_host(host), m_model(model), m_panel(std::make_unique<QFrame>(nullptr, Qt::Popup))
{
    m_panel->setObjectName(QStringLiteral("queuePanel"));
    m_panel->setFrameShape(QFrame::StyledPanel);
    m_panel->installEventFilter(this);
    m_queueView = new MenuBarQueueView(model, m_panel.get());
    auto *layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_queueView);

    // Shared by the panel's Open button and the menu's Open action; the panel is hidden first so
    // it does not stay over the window being brought up.
    const auto openMainWindow = [this] {
        m_panel->hide();
        emit openMainWindowRequested();
    };
    connect(m_queueView, &MenuBarQueueView::openMainWindowRequested, this, openMainWindow);
    connect(m_queueView, &MenuBarQueueView::quitRequested, this, &TrayController::quitRequested);
    QAction *open = m_menu.addAction(DesktopStrings::openVelbrook(), this, openMainWindow);
    open->setObjectName(QStringLiteral("trayOpenAction"));
    QAction *quit = m_menu.addAction(DesktopStrings::quit(), this, &TrayController::quitRequested);
    quit->setObjectName(QStringLiteral("trayQuitAction"));

    // The image first: a tray icon shown without one is refused with a warning.
    showProcessing(m_model.isProcessingUploads());
    connect(&m_model, &AppModel::isProcessingUploadsChanged, this,
            [this] { showProcessing(m_model.isProcessingUploads()); });
    // The callback holds a QPointer, so a click that arrives after the controller is destroyed
    // does nothing.
    m_host.install(m_menu, [self = QPointer<TrayController>(this)] {
        if (self) {
            self->togglePanel();
        }
    });
}

TrayController::~TrayController() = default;

QWidget &TrayController::panel() const
{
    return *m_panel;
}

void TrayController::showProcessing(bool processing)
{
    // m_shownProcessing starts empty, so the first call always sets an image; later calls with an
    // unchanged value do nothing.
    if (m_shownProcessing == processing) {
        return;
    }
    m_shownProcessing = processing;
    if (processing) {
        m_host.setImage(QStringLiteral("arrow.up.circle.fill"), DesktopStrings::deliveringFiles());
    } else {
        m_host.setImage(QStringLiteral("MenuBarLogo"), DesktopStrings::appName());
    }
}

void TrayController::togglePanel()
{
    if (m_panel->isVisible()) {
        m_panel->hide();
        // Closed by the icon itself: the next click on it opens the panel again.
        m_panelClosed.invalidate();
        return;
    }
    // With closingClickMs at 300, a click 120 ms after the panel hid is spent, and one after 500
    // ms opens the panel. An invalid timer, because the panel never closed or the icon closed it,
    // lets the click open it.
    if (m_panelClosed.isValid() && m_panelClosed.elapsed() < closingClickMs) {
        // The click that closed the popup on its way to the icon: it is spent.
        m_panelClosed.invalidate();
        return;
    }
    const QPoint pointer = QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(pointer);
    // screenAt finds no screen when the pointer is outside all of them, and the primary screen is
    // used instead. With no screen at all, the panel's own rectangle at the pointer serves as the
    // bounds.
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    m_panel->adjustSize();
    const QRect available = screen ? screen->availableGeometry() : QRect(pointer, m_panel->size());
    m_panel->move(panelPosition(pointer, m_panel->size(), available));
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

QPoint TrayController::panelPosition(const QPoint &pointer, const QSize &panel, const QRect &screen)
{
    // The icon is taken to be a square of side 2 * 24 + 1 = 49 centred on the pointer.
    const QRect icon(pointer - QPoint(iconReach, iconReach), QSize(2 * iconReach + 1, 2 * iconReach + 1));
    const auto inside = [&screen, &panel](QPoint corner) {
        // inside clamps a corner so the panel fits the screen. The max keeps the clamp bounds
        // ordered when the panel is wider or taller than the screen, which pins the panel to the
        // top or left edge.
        corner.setX(std::clamp(corner.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - panel.width())));
        corner.setY(std::clamp(corner.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - panel.height())));
        return corner;
    };
    const QPoint below(pointer.x() - panel.width() / 2, icon.bottom() + 1);
    const QPoint above(pointer.x() - panel.width() / 2, icon.top() - panel.height());
    const QPoint right(icon.right() + 1, pointer.y() - panel.height() / 2);
    const QPoint left(icon.left() - panel.width(), pointer.y() - panel.height() / 2);
    // The side away from the screen edge the tray is on comes first.
    const bool lowerHalf = pointer.y() > screen.center().y();
    const bool rightHalf = pointer.x() > screen.center().x();
    // A pointer at (1900, 1070) on a 1920x1080 screen lies in the lower and right halves, so the
    // order is above, below, left, right. The first clamped corner whose panel misses the icon
    // square wins.
    const QPoint candidates[] = {lowerHalf ? above : below, lowerHalf ? below : above, rightHalf ? left : right,
                                 rightHalf ? right : left};
    for (const QPoint &candidate : candidates) {
        const QPoint corner = inside(candidate);
        if (!QRect(corner, panel).intersects(icon)) {
            return corner;
        }
    }
    // A screen too small to hold the panel beside the icon at all.
    return inside(candidates[0]);
}

bool TrayController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel.get() && event->type() == QEvent::Hide) {
        m_panelClosed.start();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velbrook

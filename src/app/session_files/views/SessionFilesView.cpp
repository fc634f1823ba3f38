/*
 * Shows one session's prep items and delivered files, and lets the user preview, delete and
 * download them while the selected account is the destination's and unlocked. Model signals, the
 * refresh button and scene-phase changes all go through evaluate. It checks access, compares the
 * refresh key with the last load's and starts a detached load into the shared browser when they
 * differ. The browser's signals then call reconcile and render. render switches among four widget
 * states that are built once. Deletion goes through a sheet presenter keyed per file. A prep
 * download runs as a detached coroutine that rechecks access and its cancellation token after
 * every await.
 */
#include "app/session_files/views/SessionFilesView.h"

#include "app/model/AppModel.h"
#include "app/session_files/audio/NativeAudioPreviewEngine.h"
#include "app/session_files/model/SessionAudioPreview.h"
#include "app/session_files/model/SessionFileBrowser.h"
#include "app/session_files/model/SessionPrepDownloading.h"
#include "app/session_files/views/DeliveredFilesSection.h"
#include "app/session_files/views/FileDeletionSheet.h"
#include "app/session_files/views/FileDialogSavePanel.h"
#include "app/session_files/views/SessionPrepSection.h"
#include "app/views/RunDetached.h"
#include "app/views/ScreenFrame.h"
#include "app/views/components/BrowserFailureAlert.h"
#include "app/views/sheets/SheetPresenter.h"
#include "foundation/base/ErrorDescription.h"
#include "platform/UrlOpener.h"
#include "ui_kit/AccountAvatar.h"
#include "ui_kit/ActivitySpinner.h"
#include "ui_kit/Palette.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/ProminentButton.h"
#include "ui_kit/SurfaceCard.h"
#include "ui_kit/SymbolIcon.h"
#include "ui_kit/SymbolLabel.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace velbrook {

namespace {

// Builds a symbol beside a wrapping label, with no margins. The symbol is drawn two pixels larger
// than the text style and pinned to the top, so it stays on the first line when the text wraps.
// The label takes all the spare width.
QWidget *symbolText(const QString &symbol, const QString &text, TextStyle style, PaletteColor symbolColor,
                    PaletteColor textColor, const QString &objectName)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolLabel(symbol, symbolColor, Typography::pixelSize(style) + 2), 0,
                      Qt::AlignTop);
    QLabel *label = PlainText::label(text, style, textColor);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return box;
}

// A fixed 24×24 tool button with no icon yet; refreshActionIcons gives it one in the palette's
// text colour.
QToolButton *actionButton(const QString &tooltip, const QString &accessible, const QString &objectName)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setIconSize(QSize(15, 15));
    button->setFixedSize(24, 24);
    button->setToolTip(tooltip);
    button->setAccessibleName(accessible);
    return button;
}

// The same file always gives the same key, so a sheet presented for a file can later be withdrawn
// by that file alone.
QString deletionKey(const SessionFile &file)
{
    return QStringLiteral("deleteFile:") + file.id;
}

// A window-modal alert whose message may carry outside text (a file name, the service's
// words): the message box would otherwise read it as markup, links included.
QMessageBox *plainAlert(QWidget *parent, const QString &title, const QString &message,
                        const QString &objectName)
{
    auto *alert = new QMessageBox(parent);
    alert->setObjectName(objectName);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(title);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(title);
    alert->setInformativeText(message);
    // setTextFormat covers the main text only. If the informative label is found by its internal
    // object name, it is made plain as well, and its links are not opened.
    if (auto *informative = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        informative->setOpenExternalLinks(false);
    }
    // Nothing keeps the alert apart from its parent, so it deletes itself when closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    return alert;
}

// The preview and destination are taken by value into the coroutine frame, so the task keeps the
// preview alive even if the screen is destroyed mid-toggle.
QCoro::Task<> togglePreview(std::shared_ptr<SessionAudioPreview> preview, SessionFile file,
                            SessionFilesDestination destination, SessionAudioPreviewLoading *client)
{
    co_await preview->toggle(file, destination.accountID, destination.bookingID, *client);
}

// Same as togglePreview, but it is keyed by the prep item's preview file ID instead of a
// SessionFile.
QCoro::Task<> togglePrepPreview(std::shared_ptr<SessionAudioPreview> preview, QString fileID,
                                SessionFilesDestination destination, SessionAudioPreviewLoading *client)
{
    co_await preview->toggle(fileID, destination.accountID, destination.bookingID, *client);
}

// Holds the browser and the cancellation token for the whole load; the client comes from Services,
// which outlives the task.
QCoro::Task<> loadInto(std::shared_ptr<SessionFileBrowser> browser, QString accountID, qint64 bookingID,
                       SessionFilesLoading *client, std::shared_ptr<CancellationToken> cancellation)
{
    co_await browser->load(accountID, bookingID, *client, cancellation);
}

// Passes the loading client as well as the deleting one to the browser's deleteFile.
QCoro::Task<> deleteFrom(std::shared_ptr<SessionFileBrowser> browser, SessionFile file, QString accountID,
                         qint64 bookingID, SessionFilesDeleting *deleting, SessionFilesLoading *loading)
{
    co_await browser->deleteFile(file, accountID, bookingID, *deleting, *loading);
}

} // namespace

// Without goBack there is no back button, and m_backButton stays null.
SessionFilesView::SessionFilesView(AppModel &model, SessionFilesDestination destination,
                                   std::function<void()> goBack, Services services, QWidget *parent)
    : QWidget(parent), m_model(model), m_destination(std::move(destination)), m_goBack(std::move(goBack)),
      m_services(std::move(services)), m_browser(std::make_shared<SessionFileBrowser>())
{
    // makeEngine and clock, when given, replace the native audio engine and the system clock.
    std::unique_ptr<AudioPreviewPlaying> engine =
        m_services.makeEngine ? m_services.makeEngine() : std::make_unique<NativeAudioPreviewEngine>();
    m_preview = std::make_shared<SessionAudioPreview>(std::move(engine),
                                                      m_services.clock ? *m_services.clock : Clock::system());
    // Held through a QPointer, so it reads null once the window's presenter is destroyed; sheets()
    // relies on that.
    m_windowSheets = m_services.sheets;

    QVBoxLayout *column = ScreenFrame::install(this, QStringLiteral("sessionFilesScroll"), 980);
    column->setSpacing(24);

    // The buttons must exist before the rows below place them and before refreshActionIcons draws
    // their icons.
    m_refreshButton = actionButton(QStringLiteral("Refresh files"), QStringLiteral("Refresh files"),
                                   QStringLiteral("refresh"));
    connect(m_refreshButton, &QToolButton::clicked, this, &SessionFilesView::requestRefresh);
    m_webButton = actionButton(QStringLiteral("Open this session in Velbrook on the web"),
                               QStringLiteral("Open full session"), QStringLiteral("web"));
    connect(m_webButton, &QToolButton::clicked, this, &SessionFilesView::openSessionOnWeb);

    // The page's title is the window's, as every page's is; pushed without a back row, a row
    // of its own carries the actions in the toolbar's place.
    setWindowTitle(QStringLiteral("Session Files"));
    // With goBack the actions share the back row, right-aligned after a stretch; otherwise they
    // sit alone on a right-aligned row.
    if (m_goBack) {
        auto *backRow = new QHBoxLayout;
        backRow->setSpacing(12);
        auto *back = m_backButton = new QPushButton(QStringLiteral("Back"));
        back->setObjectName(QStringLiteral("back"));
        back->setToolTip(QStringLiteral("Back to sessions or deliveries"));
        back->setAutoDefault(false);
        // The back row is only built when goBack was given, so m_goBack is never empty here.
        connect(back, &QPushButton::clicked, this, [this] { m_goBack(); });
        backRow->addWidget(back);
        backRow->addStretch();
        backRow->addWidget(m_refreshButton);
        backRow->addWidget(m_webButton);
        column->addLayout(backRow);
    } else {
        auto *actionRow = new QHBoxLayout;
        actionRow->addStretch();
        actionRow->addWidget(m_refreshButton);
        actionRow->addWidget(m_webButton);
        column->addLayout(actionRow);
    }
    // Called after m_backButton is assigned, so the back button gets its chevron too.
    refreshActionIcons();
    // All five state widgets are added once, in this order; render only shows and hides them.
    column->addWidget(m_banner = buildBanner());
    column->addWidget(m_locked = buildLocked());
    column->addWidget(m_loadError = buildLoadError());
    column->addWidget(m_loading = buildLoading());
    column->addWidget(m_loaded = buildLoaded());
    column->addStretch();

    SessionFileBrowser *browser = m_browser.get();
    // reconcile runs before render, so a preview or download of an item the new response no longer
    // lists is stopped before the list is redrawn.
    connect(browser, &SessionFileBrowser::responseChanged, this, [this] {
        reconcile(m_browser->response());
        render();
    });
    // These changes only affect what is drawn, so they redraw without reconciling.
    for (auto signal :
         {&SessionFileBrowser::isLoadingChanged, &SessionFileBrowser::errorMessageChanged,
          &SessionFileBrowser::deletingFileIDChanged, &SessionFileBrowser::deletionErrorChanged}) {
        connect(browser, signal, this, &SessionFilesView::render);
    }
    // A lock that runs out changes no value, so the poll's reload is a reason to ask again.
    connect(&m_model, &AppModel::stateChanged, this, &SessionFilesView::evaluate);
    connect(&m_model, &AppModel::stateReloaded, this, &SessionFilesView::evaluate);
    connect(&m_model, &AppModel::selectedAccountIDChanged, this, &SessionFilesView::evaluate);
    // Without a scene-phase source, the screen never refreshes on activation and never stops
    // previews on backgrounding.
    if (m_services.scenePhase) {
        connect(m_services.scenePhase, &ScenePhaseSource::phaseChanged, this,
                &SessionFilesView::handleScenePhase);
    }

    // Seeded before the first evaluate, so only a later change of access counts as an access
    // change.
    m_lastCanView = canViewFiles();
    render();
    // Records the first refresh key, and loads only if the account can view.
    startLoad();
}

void SessionFilesView::changeEvent(QEvent *event)
{
    // A light/dark switch arrives as a palette change; the icons are baked in one colour, so they
    // must be rebuilt.
    if (event->type() == QEvent::PaletteChange) {
        refreshActionIcons();
    }
    QWidget::changeEvent(event);
}

// Drawn in the text colour of the palette the screen has now: a switch between light and
// dark draws them again.
void SessionFilesView::refreshActionIcons()
{
    const QColor color = Palette::color(PaletteColor::primaryText, palette());
    m_refreshButton->setIcon(SymbolIcon::icon(QStringLiteral("arrow.clockwise"), color));
    m_webButton->setIcon(SymbolIcon::icon(QStringLiteral("arrow.up.right.square"), color));
    if (m_backButton) {
        m_backButton->setIcon(SymbolIcon::icon(QStringLiteral("chevron.left"), color));
    }
}

SessionFilesView::~SessionFilesView()
{
    tearDown();
}

// True only if an account is selected, its id equals the destination's, and the model does not
// report it locked.
bool SessionFilesView::canViewFiles() const
{
    const std::optional<StoredAccount> account = m_model.selectedAccount();
    return account && account->id == m_destination.accountID && !m_model.isLocked(*account);
}

// Collects, in job order, the IDs of files already delivered by upload jobs for this account and
// booking. For example, a job with files A delivered and B still uploading gives [A]. When B is
// delivered the key becomes [A, B], it no longer equals m_loadedKey, and evaluate reloads.
SessionFilesView::RefreshKey SessionFilesView::refreshKey() const
{
    RefreshKey key{m_destination, m_refreshVersion, {}};
    for (const UploadJob &job : m_model.state().jobs) {
        if (job.accountID != m_destination.accountID || job.bookingID != m_destination.bookingID) {
            continue;
        }
        for (const QueuedFile &file : job.files) {
            if (file.status == QueuedFileStatus::delivered) {
                key.deliveredFileIDs.append(file.id);
            }
        }
    }
    return key;
}

// Bumping the version makes the key differ even when nothing else changed, so evaluate is sure to
// start a load.
void SessionFilesView::requestRefresh()
{
    ++m_refreshVersion;
    evaluate();
}

void SessionFilesView::evaluate()
{
    // After tearDown, model signals that are still connected do nothing.
    if (m_tornDown) {
        return;
    }
    const bool canView = canViewFiles();
    // The access change is handled before the key is compared. Regaining access bumps the version,
    // so the key differs and a load starts. Losing access clears the session, and any load
    // startLoad then tries returns early.
    if (canView != m_lastCanView) {
        m_lastCanView = canView;
        handleAccessChange(canView);
    }
    if (refreshKey() != m_loadedKey) {
        startLoad();
    }
    render();
}

// The key is stored even when the account cannot view. A locked screen therefore does not retry on
// every poll; regaining access bumps the version instead.
void SessionFilesView::startLoad()
{
    m_loadedKey = refreshKey();
    // Cancels the previous load's token before replacing it, so at most one token is live.
    if (m_loadCancellation) {
        m_loadCancellation->cancel();
    }
    m_loadCancellation = CancellationToken::create();
    if (!canViewFiles()) {
        return;
    }
    // The browser rides along in the task, so a load still running after the screen has
    // gone writes into a browser nobody shows.
    runDetached(loadInto(m_browser, m_destination.accountID, m_destination.bookingID, &m_services.loading,
                         m_loadCancellation));
}

// Returning to the foreground reloads; going to the background silences playback. Other phases
// change nothing.
void SessionFilesView::handleScenePhase(ScenePhase phase)
{
    if (phase == ScenePhase::active) {
        requestRefresh();
    } else if (phase == ScenePhase::background) {
        m_preview->stop();
    }
}

void SessionFilesView::handleAccessChange(bool canView)
{
    if (canView) {
        ++m_refreshVersion;
    } else {
        tearDownSession();
    }
}

// The flag stops evaluate, render and download first; the session is then cleared as on a lost
// lock.
void SessionFilesView::tearDown()
{
    m_tornDown = true;
    tearDownSession();
}

void SessionFilesView::tearDownSession()
{
    // Pending is cleared before withdrawing, so the sheet's still-wanted check already answers
    // false.
    const std::optional<SessionFile> pending = std::exchange(m_pendingDeletion, std::nullopt);
    if (SheetPresenter *presenter = sheets(); pending && presenter) {
        presenter->withdraw(deletionKey(*pending));
    }
    // Clearing the message also rejects a visible download alert.
    setDownloadError(std::nullopt);
    // Rejects any browser failure alert still open directly on this screen, since it concerns the
    // session.
    for (auto *alert : findChildren<BrowserFailureAlert *>(Qt::FindDirectChildrenOnly)) {
        alert->reject();
    }
    cancelPrepDownload();
    if (m_loadCancellation) {
        m_loadCancellation->cancel();
    }
    // The browser is reset, dropping what it held of the session; any load still running was
    // cancelled just above.
    m_browser->reset();
    m_preview->stop();
}

// With no response, or a response without prep, the prep list is empty.
void SessionFilesView::reconcile(const std::optional<SessionFilesResponse> &response)
{
    const QList<SessionPrepItem> prep =
        response ? response->prep.value_or(QList<SessionPrepItem>{}) : QList<SessionPrepItem>{};
    // Keeps playback only if the playing ID is a delivered file's ID or a prep item's preview ID.
    // For example, a preview of a file deleted elsewhere is stopped once the next response omits
    // it.
    if (const std::optional<QString> &previewing = m_preview->fileID()) {
        bool valid = false;
        if (response) {
            for (const SessionFile &file : response->files) {
                valid = valid || file.id == *previewing;
            }
        }
        for (const SessionPrepItem &item : prep) {
            valid = valid || item.previewFileID() == *previewing;
        }
        if (!valid) {
            m_preview->stop();
        }
    }
    // A download whose prep item has vanished is cancelled; its task then clears the download
    // state.
    if (m_downloadingPrepID) {
        bool listed = false;
        for (const SessionPrepItem &item : prep) {
            listed = listed || item.id == *m_downloadingPrepID;
        }
        if (!listed) {
            cancelPrepDownload();
        }
    }
}

// Does nothing while locked or without a presenter.
void SessionFilesView::requestDeletion(const SessionFile &file)
{
    SheetPresenter *presenter = sheets();
    if (!canViewFiles() || !presenter) {
        return;
    }
    // Only one deletion sheet is wanted at a time, so the sheet of a different file is withdrawn
    // first.
    if (m_pendingDeletion && m_pendingDeletion->id != file.id) {
        presenter->withdraw(deletionKey(*m_pendingDeletion));
    }
    m_pendingDeletion = file;
    const QPointer<SessionFilesView> self(this);
    // Passes the key, a factory that builds the sheet against the window, and a check of whether
    // the sheet is still wanted.
    presenter->present(
        deletionKey(file),
        [self, file](QWidget *window) -> ModalSheet * {
            // The screen may be gone by the time the presenter builds the sheet; null is returned
            // then.
            if (!self) {
                return nullptr;
            }
            auto *sheet = new FileDeletionSheet(
                file.name,
                [self, file] {
                    // Pending is cleared before deleting, so the sheet's still-wanted check stops
                    // matching once the user confirms.
                    if (self) {
                        self->m_pendingDeletion.reset();
                        self->confirmDeletion(file);
                    }
                },
                window);
            // The connection has self as its context, so it only fires while the screen exists. It
            // clears pending only if it is still this file, so a sheet closing late never drops a
            // newer request.
            connect(sheet, &ModalSheet::gone, self, [self, id = file.id] {
                if (self->m_pendingDeletion && self->m_pendingDeletion->id == id) {
                    self->m_pendingDeletion.reset();
                }
            });
            return sheet;
        },
        [self, id = file.id] {
            return self && self->m_pendingDeletion && self->m_pendingDeletion->id == id;
        });
}

// With a window presenter configured, this returns the QPointer, which may be null; only without
// one is a presenter of the screen's own created, on first use.
SheetPresenter *SessionFilesView::sheets()
{
    // The window's presenter may go first as the window closes.
    if (m_services.sheets) {
        return m_windowSheets;
    }
    if (!m_ownSheets) {
        m_ownSheets = std::make_unique<SheetPresenter>(*this);
    }
    return m_ownSheets.get();
}

void SessionFilesView::confirmDeletion(const SessionFile &file)
{
    // Access is checked again, since it may have been lost while the sheet was open.
    if (!canViewFiles()) {
        return;
    }
    // A preview of the file about to be deleted is stopped first.
    if (m_preview->fileID() == file.id) {
        m_preview->stop();
    }
    // Detached, with the browser shared into the task; the browser's deletingFileID and
    // deletionError signals drive render.
    runDetached(deleteFrom(m_browser, file, m_destination.accountID, m_destination.bookingID,
                           &m_services.deleting, &m_services.loading));
}

void SessionFilesView::openSessionOnWeb()
{
    // The URL comes from the booking ID alone; the page opens through the web opener.
    openInBrowser(m_services.browser, sessionWebURL(m_destination.bookingID));
}

void SessionFilesView::openInBrowser(UrlOpener &opener, const QUrl &page)
{
    // The page belongs to the session: no word of it once the session is no longer shown.
    const QPointer<SessionFilesView> self(this);
    // The check given to BrowserFailureAlert answers false once the screen is gone or the account
    // can no longer view.
    BrowserFailureAlert::openPage(opener, page, this, [self] { return self && self->canViewFiles(); });
}

SavePanel::Settings SessionFilesView::savePanelSettings(const SessionPrepItem &item)
{
    SavePanel::Settings settings;
    settings.title = QStringLiteral("Save Session Prep");
    // Falls back to the home folder when the platform reports no downloads folder or the folder
    // does not exist.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    settings.directory = folder;
    settings.fileName = item.suggestedFileName();
    // The item's format, lowercased, is looked up as the extension of a dummy name. If the MIME
    // database knows a type for "prep.wav", that type's filter is offered and "wav" becomes the
    // default suffix. An empty or unknown format leaves both unset.
    if (item.format) {
        const QString extension = item.format->toLower();
        const QList<QMimeType> types =
            QMimeDatabase().mimeTypesForFileName(QStringLiteral("prep.") + extension);
        if (!extension.isEmpty() && !types.isEmpty()) {
            settings.nameFilter = types.first().filterString();
            settings.defaultSuffix = extension;
        }
    }
    return settings;
}

void SessionFilesView::download(const SessionPrepItem &item)
{
    // One download at a time: a second request while one is running is ignored, as is any request
    // after tearDown or while locked.
    if (m_tornDown || !canViewFiles() || m_downloadingPrepID) {
        return;
    }
    // Set before render, so the prep section shows this item as downloading at once.
    m_downloadingPrepID = item.id;
    // Each download gets a new panel; the shared pointer lets both the screen (to cancel it) and
    // the task hold it.
    m_savePanel = m_services.makeSavePanel ? std::shared_ptr<SavePanel>(m_services.makeSavePanel())
                                           : std::make_shared<FileDialogSavePanel>();
    m_downloadCancellation = CancellationToken::create();
    // The window is passed to the panel only while it is visible; otherwise the panel gets no
    // window.
    QWidget *host = window();
    render();
    runDetached(runPrepDownload(this, m_savePanel, host->isVisible() ? host : nullptr, item,
                                m_downloadCancellation, &m_services.downloads, m_destination.accountID,
                                m_destination.bookingID));
}

QCoro::Task<> SessionFilesView::runPrepDownload(QPointer<SessionFilesView> screen,
                                                std::shared_ptr<SavePanel> panel, QPointer<QWidget> window,
                                                SessionPrepItem item,
                                                std::shared_ptr<CancellationToken> cancellation,
                                                SessionPrepDownloading *downloads, QString accountID,
                                                qint64 bookingID)
{
    // Cancelled before the panel opened: the state is cleared and nothing is asked.
    if (cancellation->isCancelled()) {
        screen->clearDownload(cancellation);
        co_return;
    }
    std::optional<QUrl> destination;
    try {
        // A failure while choosing is treated like no choice: destination stays empty and the
        // download ends quietly.
        QCoro::Task<std::optional<QUrl>> choosing = panel->choose(savePanelSettings(item), window.data());
        destination = co_await std::move(choosing);
    } catch (...) {
    }
    // Every await may outlive the screen; the QPointer is checked before touching it.
    if (!screen) {
        co_return;
    }
    // The panel is released only if this task is still the current download.
    if (screen->m_downloadCancellation == cancellation) {
        screen->m_savePanel.reset();
    }
    // Whatever happened while the panel was open decides before anything is fetched.
    if (!destination || cancellation->isCancelled() || !screen->canViewFiles()) {
        screen->clearDownload(cancellation);
        co_return;
    }

    // A failure is caught and kept so the screen can be checked after the await; it is turned into
    // a message only then.
    std::exception_ptr failure;
    try {
        QCoro::Task<> saving =
            downloads->downloadPrepFile(item, accountID, bookingID, *destination, cancellation);
        co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!screen) {
        co_return;
    }
    // A download stopped on purpose, or by a lock, ends without a word.
    if (failure && !cancellation->isCancelled() && screen->canViewFiles()) {
        // The message comes from the exception, or the fallback text when it has none.
        screen->setDownloadError(describe(failure, downloadFailedFallback(), GeneralFailures::fallback));
    }
    // Runs on every path after the download, failure or not.
    screen->clearDownload(cancellation);
}

// Only the task holding the current token clears the state, so a finished earlier task cannot
// clear a newer download.
void SessionFilesView::clearDownload(const std::shared_ptr<CancellationToken> &cancellation)
{
    if (m_downloadCancellation != cancellation) {
        return;
    }
    m_savePanel.reset();
    m_downloadingPrepID.reset();
    m_downloadCancellation.reset();
    render();
}

// Only signals; the download's state stays set until its task reaches clearDownload.
void SessionFilesView::cancelPrepDownload()
{
    if (m_savePanel) {
        m_savePanel->cancel();
    }
    if (m_downloadCancellation) {
        m_downloadCancellation->cancel();
    }
}

void SessionFilesView::setDownloadError(std::optional<QString> message)
{
    // The message is stored before any open alert is rejected; an empty message just closes it.
    m_downloadError = std::move(message);
    if (m_downloadAlert && m_downloadAlert->isVisible()) {
        m_downloadAlert->reject();
    }
    if (!m_downloadError) {
        return;
    }
    QMessageBox *alert =
        plainAlert(this, downloadFailedTitle(), *m_downloadError, QStringLiteral("downloadAlert"));
    // The single OK button is both the default and the escape button, so Return and Escape both
    // close the alert.
    QPushButton *ok = alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    // Clears the stored message when this alert is still the current one as it finishes.
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        if (m_downloadAlert == alert) {
            m_downloadError.reset();
        }
    });
    m_downloadAlert = alert;
    alert->open();
}

AudioPreviewButton::Toggle SessionFilesView::toggleFor(const SessionFile &file)
{
    // The toggle captures copies and a pointer into Services, not this, so it can run after the
    // screen is gone.
    return [preview = m_preview, file, destination = m_destination, client = &m_services.previews] {
        return togglePreview(preview, file, destination, client);
    };
}

AudioPreviewButton::Toggle SessionFilesView::toggleFor(const SessionPrepItem &item)
{
    return [preview = m_preview, fileID = item.previewFileID(), destination = m_destination,
            client = &m_services.previews] {
        return togglePrepPreview(preview, fileID, destination, client);
    };
}

void SessionFilesView::render()
{
    if (m_tornDown) {
        return;
    }
    const bool canView = canViewFiles();
    const std::optional<SessionFilesResponse> &response = m_browser->response();
    const std::optional<QString> &errorMessage = m_browser->errorMessage();
    // Refresh is disabled while a load or a deletion is running.
    m_refreshButton->setEnabled(!m_browser->isLoading() && !m_browser->deletingFileID());
    m_webButton->setVisible(response.has_value());

    const std::optional<QString> &deletionError = m_browser->deletionError();
    // The banner shows the browser's deletion error only while the account can view.
    if (canView && deletionError) {
        m_bannerText->setText(*deletionError);
    }
    m_banner->setVisible(canView && deletionError);

    // Exactly one of the four states is visible. Locked shows when the account cannot view;
    // otherwise loaded if there is a response, error if there is a message, and loading if
    // neither.
    const bool loaded = canView && response;
    const bool failed = canView && !response && errorMessage;
    if (failed) {
        m_errorText->setText(*errorMessage);
    }
    // The states never shown together are switched, not rebuilt; hidden ones hold nothing
    // of the session.
    m_locked->setVisible(!canView);
    m_loadError->setVisible(failed);
    m_loading->setVisible(canView && !response && !errorMessage);
    // When not loaded, an empty response is presented, which blanks the header and sections.
    if (loaded) {
        presentLoaded(*response);
    } else {
        presentLoaded(SessionFilesResponse{});
    }
    m_loaded->setVisible(loaded);
}

QWidget *SessionFilesView::buildBanner()
{
    auto *card = new SurfaceCard(16);
    card->setObjectName(QStringLiteral("deletionBanner"));
    auto *row = new QHBoxLayout;
    QWidget *text =
        symbolText(QStringLiteral("exclamationmark.triangle"), QString(), TextStyle::body,
                   PaletteColor::warning, PaletteColor::primaryText, QStringLiteral("deletionError"));
    // The message label is kept so render can set the deletion error in place.
    m_bannerText = text->findChild<QLabel *>();
    row->addWidget(text, 1, Qt::AlignTop);
    auto *dismiss = new QPushButton(QStringLiteral("Dismiss"));
    dismiss->setObjectName(QStringLiteral("dismiss"));
    dismiss->setAutoDefault(false);
    // Clearing the browser's error fires deletionErrorChanged, and render then hides the banner.
    connect(dismiss, &QPushButton::clicked, this, [this] { m_browser->setDeletionError(std::nullopt); });
    row->addWidget(dismiss, 0, Qt::AlignTop);
    card->contentLayout()->addLayout(row);
    return card;
}

QWidget *SessionFilesView::buildLocked()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("locked"));
    box->setMinimumHeight(240);
    auto *layout = new QHBoxLayout(box);
    layout->addStretch();
    QWidget *label =
        symbolText(QStringLiteral("lock.fill"),
                   QStringLiteral("Unlock this account to view its session files."), TextStyle::body,
                   PaletteColor::secondaryText, PaletteColor::primaryText, QStringLiteral("lockedLabel"));
    // One line: a wrapping label asks for little width and would break up in the middle of the column.
    label->findChild<QLabel *>()->setWordWrap(false);
    // Centred between two stretches in a box at least 240 pixels tall.
    layout->addWidget(label, 0, Qt::AlignCenter);
    layout->addStretch();
    return box;
}

QWidget *SessionFilesView::buildLoadError()
{
    auto *card = new SurfaceCard(24);
    card->setObjectName(QStringLiteral("loadError"));
    card->contentLayout()->setSpacing(16);
    QWidget *title = symbolText(
        QStringLiteral("exclamationmark.triangle"), QStringLiteral("Files couldn’t be loaded"),
        TextStyle::title3, PaletteColor::warning, PaletteColor::primaryText, QStringLiteral("errorTitle"));
    // The title uses the same style at semibold weight.
    title->findChild<QLabel *>()->setFont(Typography::font(TextStyle::title3, QFont::DemiBold));
    card->contentLayout()->addWidget(title);
    m_errorText = PlainText::label(QString(), TextStyle::body, PaletteColor::secondaryText);
    m_errorText->setObjectName(QStringLiteral("errorMessage"));
    m_errorText->setWordWrap(true);
    // The error text can be selected with the mouse.
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    card->contentLayout()->addWidget(m_errorText);
    auto *retry = new ProminentButton(QStringLiteral("Try Again"));
    retry->setObjectName(QStringLiteral("tryAgain"));
    // Retry bumps the refresh version, so a load starts even though the key would otherwise match.
    connect(retry, &QPushButton::clicked, this, &SessionFilesView::requestRefresh);
    card->contentLayout()->addWidget(retry, 0, Qt::AlignLeft);
    return card;
}

QWidget *SessionFilesView::buildLoading()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("loading"));
    box->setMinimumHeight(260);
    auto *layout = new QHBoxLayout(box);
    layout->addStretch();
    layout->addWidget(new ActivitySpinner(16), 0, Qt::AlignCenter);
    QLabel *label = PlainText::label(QStringLiteral("Loading session files…"), TextStyle::body,
                                     PaletteColor::secondaryText);
    label->setObjectName(QStringLiteral("loadingLabel"));
    layout->addWidget(label, 0, Qt::AlignCenter);
    layout->addStretch();
    return box;
}

QWidget *SessionFilesView::buildLoaded()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("loaded"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);

    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    // The avatar loads pictures through Services; the pointer may be null.
    m_avatar = new AccountAvatar(m_services.pictures, 52);
    header->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    m_artist = PlainText::label(QString());
    m_artist->setObjectName(QStringLiteral("artist"));
    QFont artistFont = m_artist->font();
    artistFont.setPixelSize(26);
    artistFont.setWeight(QFont::DemiBold);
    m_artist->setFont(artistFont);
    m_artist->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_artist);
    m_serviceLine = PlainText::label(QString(), TextStyle::callout, PaletteColor::secondaryText);
    m_serviceLine->setObjectName(QStringLiteral("serviceLine"));
    column->addWidget(m_serviceLine);
    m_schedule = PlainText::label(QString(), TextStyle::callout, PaletteColor::secondaryText);
    m_schedule->setObjectName(QStringLiteral("schedule"));
    column->addWidget(m_schedule);
    header->addLayout(column, 1);
    layout->addLayout(header);

    // Both sections are given the preview by reference, and their actions call back into this
    // screen. The screen owns both sections, so the captured this lives as long as they do.
    SessionPrepSection::Actions prepActions;
    prepActions.toggle = [this](const SessionPrepItem &item) {
        return toggleFor(item);
    };
    prepActions.download = [this](const SessionPrepItem &item) {
        download(item);
    };
    // Links in prep items open through the artist-links opener, not the web-app opener.
    prepActions.open = [this](const QUrl &url) {
        openInBrowser(m_services.artistLinks, url);
    };
    m_prep = new SessionPrepSection(*m_preview, prepActions);
    layout->addWidget(m_prep);

    DeliveredFilesSection::Actions deliveredActions;
    deliveredActions.toggle = [this](const SessionFile &file) {
        return toggleFor(file);
    };
    deliveredActions.requestDeletion = [this](const SessionFile &file) {
        requestDeletion(file);
    };
    m_delivered = new DeliveredFilesSection(*m_preview, deliveredActions);
    layout->addWidget(m_delivered);
    return box;
}

void SessionFilesView::presentLoaded(const SessionFilesResponse &response)
{
    const EligibleSession &session = response.session;
    m_avatar->setPerson(session.artistName, session.artistAvatarUrl);
    m_artist->setText(session.artistName);
    // Service and studio are joined by a middle dot, even when either one is empty.
    m_serviceLine->setText(session.service + QStringLiteral(" · ") + session.studioName);
    m_schedule->setText(session.scheduleSummary());
    // The current download ID is passed so the matching prep row can show that it is downloading.
    m_prep->present(response.prep, m_downloadingPrepID);
    // The delivered section gets the loading state and the deleting file ID to mark its rows.
    m_delivered->present(response, m_browser->isLoading(), m_browser->deletingFileID());
}

} // namespace velbrook

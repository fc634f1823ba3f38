#include "app/session_files/views/SessionFilesView.h"

#include "app/model/AppModel.h"
#include "app/session_files/audio/NativeAudioPreviewEngine.h"
#include "app/session_files/model/SessionAudioPreview.h"
#include "app/session_files/model/SessionFileBrowser.h"
#include "app/session_files/views/DeliveredFilesSection.h"
#include "platform/UrlOpener.h"
#include "ui_kit/AccountAvatar.h"
#include "ui_kit/ActivitySpinner.h"
#include "ui_kit/Palette.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/ProminentButton.h"
#include "ui_kit/SurfaceCard.h"
#include "ui_kit/SymbolIcon.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace velbrook {

namespace {

// Runs a model task nobody awaits; the models report their own failures.
QCoro::Task<> runDetached(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

QWidget *symbolText(const QString &symbol, const QString &text, TextStyle style, PaletteColor symbolColor,
                    PaletteColor textColor, const QString &objectName)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolLabel(symbol, symbolColor, Typography::pixelSize(style) + 2), 0, Qt::AlignTop);
    QLabel *label = PlainText::label(text, style, textColor);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return box;
}

QToolButton *actionButton(const QString &symbol, const QString &tooltip, const QString &accessible,
                          const QString &objectName)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setIcon(SymbolIcon::icon(symbol, Palette::color(PaletteColor::primaryText, button->palette())));
    button->setIconSize(QSize(15, 15));
    button->setFixedSize(24, 24);
    button->setToolTip(tooltip);
    button->setAccessibleName(accessible);
    return button;
}

} // namespace

SessionFilesView::SessionFilesView(AppModel &model, SessionFilesDestination destination,
                                   std::function<void()> goBack, Services services, QWidget *parent)
    : QWidget(parent), m_model(model), m_destination(std::move(destination)), m_goBack(std::move(goBack)),
      m_services(std::move(services)), m_browser(std::make_shared<SessionFileBrowser>())
{
    std::unique_ptr<AudioPreviewPlaying> engine =
        m_services.makeEngine ? m_services.makeEngine() : std::make_unique<NativeAudioPreviewEngine>();
    m_preview = std::make_shared<SessionAudioPreview>(std::move(engine),
                                                      m_services.clock ? *m_services.clock : Clock::system());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette background = page->palette();
    background.setColor(QPalette::Window, Palette::color(PaletteColor::windowBackground, background));
    page->setPalette(background);
    scroll->setWidget(page);
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    content->setMaximumWidth(980);
    pageLayout->addWidget(content, 1, Qt::AlignTop);
    pageLayout->addStretch(0);
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(28, 28, 28, 28);
    m_content->setSpacing(24);

    m_refreshButton = actionButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh files"),
                                   QStringLiteral("Refresh files"), QStringLiteral("refresh"));
    connect(m_refreshButton, &QToolButton::clicked, this, &SessionFilesView::requestRefresh);
    m_webButton = actionButton(QStringLiteral("arrow.up.right.square"),
                               QStringLiteral("Open this session in Velbrook on the web"),
                               QStringLiteral("Open full session"), QStringLiteral("web"));
    connect(m_webButton, &QToolButton::clicked, this, &SessionFilesView::openSessionOnWeb);

    // Pushed without a back row, the title row carries the actions in the toolbar's place.
    auto *titleRow = new QHBoxLayout;
    QLabel *title = PlainText::label(QStringLiteral("Session Files"), TextStyle::title2, PaletteColor::primaryText);
    title->setObjectName(QStringLiteral("title"));
    titleRow->addWidget(title);
    titleRow->addStretch();
    if (m_goBack) {
        auto *backRow = new QHBoxLayout;
        backRow->setSpacing(12);
        auto *back = new QPushButton(QStringLiteral("Back"));
        back->setIcon(SymbolIcon::icon(QStringLiteral("chevron.left"),
                                       Palette::color(PaletteColor::primaryText, back->palette())));
        back->setObjectName(QStringLiteral("back"));
        back->setToolTip(QStringLiteral("Back to sessions or deliveries"));
        back->setAutoDefault(false);
        connect(back, &QPushButton::clicked, this, [this] { m_goBack(); });
        backRow->addWidget(back);
        backRow->addStretch();
        backRow->addWidget(m_refreshButton);
        backRow->addWidget(m_webButton);
        m_content->addLayout(backRow);
    } else {
        titleRow->addWidget(m_refreshButton);
        titleRow->addWidget(m_webButton);
    }
    m_content->addLayout(titleRow);
    m_content->addStretch();

    SessionFileBrowser *browser = m_browser.get();
    connect(browser, &SessionFileBrowser::responseChanged, this, [this] {
        reconcile(m_browser->response());
        render();
    });
    for (auto signal : {&SessionFileBrowser::isLoadingChanged, &SessionFileBrowser::errorMessageChanged,
                        &SessionFileBrowser::deletingFileIDChanged, &SessionFileBrowser::deletionErrorChanged}) {
        connect(browser, signal, this, &SessionFilesView::render);
    }
    // A lock that runs out changes no value, so the poll's reload is a reason to ask again.
    connect(&m_model, &AppModel::stateChanged, this, &SessionFilesView::evaluate);
    connect(&m_model, &AppModel::stateReloaded, this, &SessionFilesView::evaluate);
    connect(&m_model, &AppModel::selectedAccountIDChanged, this, &SessionFilesView::evaluate);
    if (m_services.scenePhase) {
        connect(m_services.scenePhase, &ScenePhaseSource::phaseChanged, this, &SessionFilesView::handleScenePhase);
    }

    m_lastCanView = canViewFiles();
    render();
    startLoad();
}

SessionFilesView::~SessionFilesView()
{
    tearDown();
}

bool SessionFilesView::canViewFiles() const
{
    const std::optional<StoredAccount> account = m_model.selectedAccount();
    return account && account->id == m_destination.accountID && !m_model.isLocked(*account);
}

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

void SessionFilesView::requestRefresh()
{
    ++m_refreshVersion;
    evaluate();
}

void SessionFilesView::evaluate()
{
    if (m_tornDown) {
        return;
    }
    const bool canView = canViewFiles();
    if (canView != m_lastCanView) {
        m_lastCanView = canView;
        handleAccessChange(canView);
    }
    if (refreshKey() != m_loadedKey) {
        startLoad();
    }
    render();
}

void SessionFilesView::startLoad()
{
    m_loadedKey = refreshKey();
    if (m_loadCancellation) {
        m_loadCancellation->cancel();
    }
    m_loadCancellation = CancellationToken::create();
    if (!canViewFiles()) {
        return;
    }
    // The browser rides along in the task, so a load still running after the screen has
    // gone writes into a browser nobody shows.
    std::shared_ptr<SessionFileBrowser> browser = m_browser;
    runDetached([](std::shared_ptr<SessionFileBrowser> browser, QString accountID, qint64 bookingID,
                   SessionFilesLoading &client, std::shared_ptr<CancellationToken> token) -> QCoro::Task<> {
        co_await browser->load(accountID, bookingID, client, token);
    }(browser, m_destination.accountID, m_destination.bookingID, m_services.loading, m_loadCancellation));
}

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

void SessionFilesView::tearDown()
{
    m_tornDown = true;
    tearDownSession();
}

void SessionFilesView::tearDownSession()
{
    m_pendingDeletion.reset();
    if (m_deletionAlert) {
        m_deletionAlert->reject();
    }
    if (m_loadCancellation) {
        m_loadCancellation->cancel();
    }
    m_browser->reset();
    m_preview->stop();
}

void SessionFilesView::reconcile(const std::optional<SessionFilesResponse> &response)
{
    const std::optional<QString> &previewing = m_preview->fileID();
    if (!previewing) {
        return;
    }
    bool valid = false;
    if (response) {
        for (const SessionFile &file : response->files) {
            valid = valid || file.id == *previewing;
        }
        for (const SessionPrepItem &item : response->prep.value_or(QList<SessionPrepItem>{})) {
            valid = valid || item.previewFileID() == *previewing;
        }
    }
    if (!valid) {
        m_preview->stop();
    }
}

void SessionFilesView::requestDeletion(const SessionFile &file)
{
    if (!canViewFiles()) {
        return;
    }
    m_pendingDeletion = file;
    auto *alert = new QMessageBox(this);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Delete this file?"));
    alert->setText(QStringLiteral("Delete this file?"));
    alert->setInformativeText(QStringLiteral("“") + file.name +
                                      QStringLiteral("” will be permanently removed from this session and will no "
                                                     "longer be available to the artist. This can’t be undone. The "
                                                     "original file on your Mac will stay unchanged."));
    alert->setObjectName(QStringLiteral("deletionAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *remove = alert->addButton(QStringLiteral("Delete File"), QMessageBox::DestructiveRole);
    QPushButton *cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    connect(remove, &QPushButton::clicked, this, [this, file] {
        m_pendingDeletion.reset();
        confirmDeletion(file);
    });
    connect(alert, &QMessageBox::finished, this, [this] { m_pendingDeletion.reset(); });
    m_deletionAlert = alert;
    alert->open();
}

void SessionFilesView::confirmDeletion(const SessionFile &file)
{
    if (!canViewFiles()) {
        return;
    }
    if (m_preview->fileID() == file.id) {
        m_preview->stop();
    }
    runDetached([](std::shared_ptr<SessionFileBrowser> browser, SessionFile file, QString accountID,
                   qint64 bookingID, SessionFilesDeleting &deleting,
                   SessionFilesLoading &loading) -> QCoro::Task<> {
        co_await browser->deleteFile(file, accountID, bookingID, deleting, loading);
    }(m_browser, file, m_destination.accountID, m_destination.bookingID, m_services.deleting, m_services.loading));
}

void SessionFilesView::openSessionOnWeb()
{
    m_services.browser.open(sessionWebURL(m_destination.bookingID));
}

AudioPreviewButton::Toggle SessionFilesView::toggleFor(const SessionFile &file)
{
    return [preview = m_preview, file, destination = m_destination,
            client = &m_services.previews]() -> QCoro::Task<> {
        co_await preview->toggle(file, destination.accountID, destination.bookingID, *client);
    };
}

void SessionFilesView::render()
{
    if (m_tornDown) {
        return;
    }
    const bool canView = canViewFiles();
    m_refreshButton->setEnabled(!m_browser->isLoading() && !m_browser->deletingFileID());
    m_webButton->setVisible(m_browser->response().has_value());

    // Old parts leave the tree at once: a click that led here may still be on the stack.
    for (QWidget **part : {&m_banner, &m_state}) {
        if (*part) {
            (*part)->hide();
            (*part)->setParent(nullptr);
            (*part)->deleteLater();
            *part = nullptr;
        }
    }
    const int insertAt = m_content->count() - 1;
    if (canView && m_browser->deletionError()) {
        m_banner = buildDeletionBanner();
        m_content->insertWidget(insertAt, m_banner);
        m_banner->show();
    }
    m_state = buildState();
    m_content->insertWidget(m_content->count() - 1, m_state);
    // Shown at once, not when the layout gets round to it: a grab or a click may come first.
    m_state->show();
}

QWidget *SessionFilesView::buildDeletionBanner()
{
    auto *card = new SurfaceCard(16);
    card->setObjectName(QStringLiteral("deletionBanner"));
    auto *row = new QHBoxLayout;
    row->addWidget(symbolText(QStringLiteral("exclamationmark.triangle"), *m_browser->deletionError(),
                              TextStyle::body, PaletteColor::warning, PaletteColor::primaryText,
                              QStringLiteral("deletionError")),
                   1, Qt::AlignTop);
    auto *dismiss = new QPushButton(QStringLiteral("Dismiss"));
    dismiss->setObjectName(QStringLiteral("dismiss"));
    dismiss->setAutoDefault(false);
    connect(dismiss, &QPushButton::clicked, this, [this] { m_browser->setDeletionError(std::nullopt); });
    row->addWidget(dismiss, 0, Qt::AlignTop);
    card->contentLayout()->addLayout(row);
    return card;
}

QWidget *SessionFilesView::buildState()
{
    if (!canViewFiles()) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("locked"));
        box->setMinimumHeight(240);
        auto *layout = new QHBoxLayout(box);
        layout->addStretch();
        layout->addWidget(symbolText(QStringLiteral("lock.fill"),
                                     QStringLiteral("Unlock this account to view its session files."), TextStyle::body,
                                     PaletteColor::secondaryText, PaletteColor::primaryText,
                                     QStringLiteral("lockedLabel")),
                          0, Qt::AlignCenter);
        layout->addStretch();
        return box;
    }
    if (const std::optional<SessionFilesResponse> &response = m_browser->response()) {
        return buildLoaded(*response);
    }
    if (const std::optional<QString> &message = m_browser->errorMessage()) {
        auto *card = new SurfaceCard(24);
        card->setObjectName(QStringLiteral("loadError"));
        card->contentLayout()->setSpacing(16);
        QWidget *title = symbolText(QStringLiteral("exclamationmark.triangle"),
                                    QStringLiteral("Files couldn’t be loaded"), TextStyle::title3,
                                    PaletteColor::warning, PaletteColor::primaryText, QStringLiteral("errorTitle"));
        title->findChild<QLabel *>()->setFont(Typography::font(TextStyle::title3, QFont::DemiBold));
        card->contentLayout()->addWidget(title);
        QLabel *text = PlainText::label(*message, TextStyle::body, PaletteColor::secondaryText);
        text->setObjectName(QStringLiteral("errorMessage"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        card->contentLayout()->addWidget(text);
        auto *retry = new ProminentButton(QStringLiteral("Try Again"));
        retry->setObjectName(QStringLiteral("tryAgain"));
        connect(retry, &QPushButton::clicked, this, &SessionFilesView::requestRefresh);
        card->contentLayout()->addWidget(retry, 0, Qt::AlignLeft);
        return card;
    }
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

QWidget *SessionFilesView::buildLoaded(const SessionFilesResponse &response)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("loaded"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);

    const EligibleSession &session = response.session;
    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    auto *avatar = new AccountAvatar(m_services.pictures, 52);
    avatar->setPerson(session.artistName, session.artistAvatarUrl);
    header->addWidget(avatar, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    QLabel *artist = PlainText::label(session.artistName);
    artist->setObjectName(QStringLiteral("artist"));
    QFont artistFont = artist->font();
    artistFont.setPixelSize(26);
    artistFont.setWeight(QFont::DemiBold);
    artist->setFont(artistFont);
    artist->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(artist);
    column->addWidget(PlainText::label(session.service + QStringLiteral(" · ") + session.studioName,
                                       TextStyle::callout, PaletteColor::secondaryText));
    column->addWidget(PlainText::label(session.scheduleSummary(), TextStyle::callout, PaletteColor::secondaryText));
    header->addLayout(column, 1);
    layout->addLayout(header);

    // The prep section goes here, between the header and the delivered files.
    auto *prepSlot = new QWidget;
    prepSlot->setObjectName(QStringLiteral("prepSlot"));
    new QVBoxLayout(prepSlot);
    prepSlot->layout()->setContentsMargins(0, 0, 0, 0);
    prepSlot->hide();
    layout->addWidget(prepSlot);

    DeliveredFilesSection::Actions actions;
    actions.toggle = [this](const SessionFile &file) { return toggleFor(file); };
    actions.requestDeletion = [this](const SessionFile &file) { requestDeletion(file); };
    layout->addWidget(new DeliveredFilesSection(response, m_browser->isLoading(), m_browser->deletingFileID(),
                                                *m_preview, actions));
    return box;
}

} // namespace velbrook

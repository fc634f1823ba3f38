/*
 * Widget tests for the Engineer home screen and the Studio Mac screen, run against an AppModelRig
 * whose fake service, auth, store and clock each test scripts. A test builds model state first:
 * sign-ins, locks, stored accounts, jobs and bookings. It then reloads the model and shows the
 * view in a real window through ShownHome or ShownStudio, whose Recorder keeps each action the
 * view asks of its window instead of carrying it out. Checks read visibility, texts, tab order and
 * clipping after settle() has run pending layout requests, and many save screenshots grown to
 * their full scroll height. The state is set and reloaded before the view is built, except where a
 * test watches the view follow a later change. No test runs unless the process is on a private
 * bus.
 */
#include "support/AppModelRig.h"
#include "support/PrivateBus.h"
#include "support/WidgetChecks.h"
#include "ui_kit/KitLook.h"

#include "app/views/components/EmptyStateCard.h"
#include "app/views/components/FinderReadyBadge.h"
#include "app/views/components/PromptCard.h"
#include "app/views/components/SessionRow.h"
#include "app/views/components/SessionRowButton.h"
#include "app/views/deliveries/DeliveryRowList.h"
#include "app/views/home/EngineerHomeView.h"
#include "app/views/home/HomeHeader.h"
#include "app/views/home/HomeSessionsSection.h"
#include "app/views/home/RecentDeliveriesSection.h"
#include "app/views/sheets/SheetPresenter.h"
#include "app/views/sheets/UnlockAccountSheet.h"
#include "app/views/studio/EnrolledStudioSection.h"
#include "app/views/studio/RosterRow.h"
#include "app/views/studio/StudioDeviceView.h"
#include "app/views/studio/StudioRemovalSheet.h"
#include "app/views/studio/StudioRow.h"
#include "app/views/studio/StudioSetupSection.h"
#include "ui_kit/PlainText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace velbrook;
using namespace velbrook::test;

namespace {

// Ada, Engineer 11, signs in with engineerEmail in most tests; ownerEmail belongs to the Studio
// owner that signInOwner creates.
const QString engineerEmail = QStringLiteral("ada@example.com");
const QString ownerEmail = QStringLiteral("owner@example.com");

// Lays out again what the last change of the model showed or hid, as the event loop does
// before the next paint.
void settle()
{
    // Only LayoutRequest events are delivered, so geometry and visibility catch up without running
    // the event loop, and delayed answers from the fake service stay held back.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Plain labels, none cut short, and no button cut short either.
void verifyNothingClipped(const QWidget &screen)
{
    // Settling first gives a widget that the last change showed its final size before any width is
    // compared.
    settle();
    // verifyPlainAndUnclipped covers the labels; the loop below adds the buttons. A button
    // narrower than its size hint would cut its text, and the failure names that text.
    verifyPlainAndUnclipped(screen);
    for (const QPushButton *button : screen.findChildren<QPushButton *>()) {
        // isVisibleTo skips buttons hidden by any ancestor inside the screen, so cards that are
        // switched off are not measured.
        if (button->isVisibleTo(&screen)) {
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
    }
}

// The window gets a desktop size of 860 by 1000 by default, and the light palette so every
// screenshot starts from one look; tests that want dark set it afterwards.
void show(QWidget &screen, int width = 860, int height = 1000)
{
    screen.setPalette(lightPalette());
    screen.resize(width, height);
    screen.show();
    // qFatal stops the whole run, since no later check means anything for a window that never
    // appeared.
    if (!QTest::qWaitForWindowExposed(&screen)) {
        qFatal("the screen did not show");
    }
}

void screenshot(QWidget &screen, const QString &name)
{
    // Tall enough for everything: a grab shows what the user would scroll to.
    settle();
    // Only the first scroll area in the screen is used.
    const QScrollArea *scroll = screen.findChild<QScrollArea *>();
    // Each round adds the scroll bar's maximum, which is the height still hidden, or 20 pixels if
    // that is less. Example: height 1000 with a maximum of 340 becomes 1340, and the bar usually
    // hides. Twenty rounds at most, so a layout that grows with its window cannot loop forever.
    for (int grown = 0; grown < 20 && scroll->verticalScrollBar()->isVisible(); ++grown) {
        screen.resize(screen.width(), screen.height() + std::max(20, scroll->verticalScrollBar()->maximum()));
        settle();
    }
    saveScreenshot(screen, name);
}

// The Studio owner signed in through the model (selected, fresh), owning Studio 7 "North
// Room" of Engineers 11 "Ada" and 12 "Bo".
QString signInOwner(AppModelRig &rig)
{
    // The Studio owner's account id is returned, and later checks compare it with stored account
    // ids and unlock keys.
    const QString owner = rig.addOwnerUser(ownerEmail);
    rig.service.setProfile(owner, QStringLiteral("Rhea Okafor"));
    rig.addEngineerUser(engineerEmail, 11);
    rig.addEngineerUser(QStringLiteral("bo@example.com"), 12, QStringLiteral("Bo"));
    // The sign-in carries the studioOwner intent. If it fails, the run stops, because every caller
    // needs the owner signed in.
    if (!runSync(rig.model->signIn(ownerEmail, rig.password, SignInIntent::studioOwner()))) {
        qFatal("the owner could not sign in");
    }
    return owner;
}

// The owner enrolled this computer for Studio 7.
QString enrolled(AppModelRig &rig)
{
    const QString owner = signInOwner(rig);
    // The owner is the selected account right after signInOwner. runSync's result is ignored here;
    // the stored state below decides instead.
    runSync(rig.model->enrollStudio(*rig.model->selectedAccount(), 7));
    if (!rig.model->state().enrolledStudio) {
        qFatal("not enrolled");
    }
    return owner;
}

// Builds a delivered job with one delivered file at full progress, named after its number. For
// example, 3 gives "Artist 3" with "Mix 3.wav". Each call gets a fresh file id.
UploadJob jobNumber(int number, const QString &accountID, const QDateTime &at)
{
    UploadJob job = queuedJob(accountID, at, UploadJobStatus::delivered);
    job.artistName = QStringLiteral("Artist %1").arg(number);
    QueuedFile file;
    file.id = QUuid::createUuid();
    file.originalName = QStringLiteral("Mix %1.wav").arg(number);
    file.stagedRelativePath = QStringLiteral("job/mix.wav");
    file.size = 1000;
    file.status = QueuedFileStatus::delivered;
    file.progress = 1;
    job.files = {file};
    return job;
}

// Builds a stored account that owns the given studios. plainAccount gets an engineer flag from the
// kind, and displayName is the id plus " Owner", so "rhea" becomes "rhea Owner".
StoredAccount owningAccount(const QString &id, StoredAccountKind kind, QList<OwnedStudio> studios,
                            const QDateTime &at)
{
    StoredAccount account = plainAccount(id, kind == StoredAccountKind::engineer, at);
    account.kind = kind;
    account.displayName = id + QStringLiteral(" Owner");
    account.ownedStudios = std::move(studios);
    return account;
}

// What a screen asked of its window.
struct Recorder {
    QList<SignInIntent> signIns;
    QList<StoredAccount> unlocks;
    QList<EligibleSession> sessions;
    QList<UploadJob> deliveries;

    // The four lambdas fill EngineerHomeView::Actions in its member order: add an Engineer, unlock
    // a stored account, open a session, open a delivery. They capture this, so the Recorder must
    // be alive whenever the view calls them.
    EngineerHomeView::Actions homeActions()
    {
        return {[this] { signIns.append(SignInIntent::engineer()); },
                [this](const StoredAccount &account) { unlocks.append(account); },
                [this](const EligibleSession &session) { sessions.append(session); },
                [this](const UploadJob &job) {
                    deliveries.append(job);
                }};
    }
    // Two actions here: the owner's sign-in, and the sign-in of a roster Engineer, whose identity
    // is kept in the intent.
    StudioDeviceView::Actions studioActions()
    {
        return {[this] { signIns.append(SignInIntent::studioOwner()); },
                [this](const EngineerIdentity &engineer) {
                    signIns.append(SignInIntent::rosterEngineer(engineer));
                }};
    }
};

// The home screen shown in a window of a desktop's size.
struct ShownHome {
    // recorded is declared before view, so it is built before the view takes its actions and
    // destroyed after it.
    Recorder recorded;
    EngineerHomeView view;

    // With a null parent the view is its own top-level window, shown as soon as it is built.
    explicit ShownHome(AppModel &model) : view(model, nullptr, recorded.homeActions()) { show(view); }
};

// The Studio screen in a window with the window's one sheet presenter, as the root view
// has them.
struct ShownStudio {
    // The view is added to window's layout, so window owns and deletes it; view is only a pointer
    // into that tree.
    QWidget window;
    // The presenter is tied to this window and shows one sheet at a time; tests read it through
    // currentSheet and currentKey.
    SheetPresenter sheets{window};
    // browser is passed to the view as its URL opener.
    RecordingUrlOpener browser;
    Recorder recorded;
    StudioDeviceView *view;

    explicit ShownStudio(AppModel &model)
        : view(new StudioDeviceView(model, sheets, browser, nullptr, recorded.studioActions()))
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        show(window);
    }

    // qobject_cast gives null when no sheet is current or the current one is another type, so
    // callers QVERIFY the result before use.
    template <typename Sheet> Sheet *sheet() const { return qobject_cast<Sheet *>(sheets.currentSheet()); }
};

} // namespace

// QList<StoredAccount> must be a declared metatype before addColumn and QFETCH can carry it as
// test data.
Q_DECLARE_METATYPE(QList<velbrook::StoredAccount>)

class TestHomeAndStudioViews : public QObject {
    Q_OBJECT

public:
    // initMain runs before QTEST_MAIN builds the application, so the screenshot look is in place
    // before any widget exists.
    static void initMain() { prepareScreenshotLook(); }

private slots:
    void initTestCase()
    {
        // A failing initTestCase skips every test function, since these views talk to services
        // over the private bus.
        if (!test::onPrivateBus()) {
            QFAIL(test::privateBusMissing);
        }
        applyScreenshotFont();
    }

    // --- Engineer home ------------------------------------------------------------------------

    void homeShowsOneMainSectionPerAccount_data()
    {
        // The account column picks the setup branch below. An empty card means the sessions list
        // is expected instead of a prompt card, and recent says whether Recent Deliveries shows.
        QTest::addColumn<QString>("account"); // none, owner, locked, expired, engineer
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("card");   // the card's title, "" = the sessions
        QTest::addColumn<QString>("action"); // its button
        QTest::addColumn<bool>("recent");

        QTest::newRow("no account") << "none"
                                    << "SIGN IN REQUIRED"
                                    << "Connect an Engineer"
                                    << "Add Engineer Account" << false;
        // An owner with no Engineer account still gets the setup card, yet this is the one prompt
        // row where Recent Deliveries shows.
        QTest::newRow("unlocked owner without Engineers") << "owner"
                                                          << "SIGN IN REQUIRED"
                                                          << "Connect an Engineer"
                                                          << "Add Engineer Account" << true;
        QTest::newRow("locked Engineer") << "locked"
                                         << "SIGN IN REQUIRED"
                                         << "Engineer sessions are locked"
                                         << "Unlock Ada & Bo" << false;
        QTest::newRow("saved session expired") << "expired"
                                               << "SIGN IN REQUIRED"
                                               << "Sign in to reconnect"
                                               << "Sign in again" << false;
        QTest::newRow("unlocked Engineer") << "engineer"
                                           << "FINDER READY"
                                           << ""
                                           << "" << true;
    }

    void homeShowsOneMainSectionPerAccount()
    {
        QFETCH(QString, account);
        QFETCH(QString, badge);
        QFETCH(QString, card);
        QFETCH(QString, action);
        QFETCH(bool, recent);

        // Each non-owner case signs in Ada; "locked" and "expired" then change the stored state
        // before the model reloads it.
        AppModelRig rig;
        if (account == QLatin1String("owner")) {
            signInOwner(rig);
        } else if (account != QLatin1String("none")) {
            const QString user = rig.addEngineerUser(engineerEmail, 11);
            // An "&" in a name shows as itself, never as a shortcut marker.
            rig.service.setProfile(user, QStringLiteral("Ada & Bo"));
            // The flag is true for every case except "engineer", the same flag the switch test
            // calls shared.
            rig.signInThroughClient(engineerEmail, account != QLatin1String("engineer"));
            if (account == QLatin1String("locked")) {
                // "locked" locks the protected accounts in the store.
                rig.store.lockProtectedAccounts();
            } else if (account == QLatin1String("expired")) {
                // "expired" marks the first stored account, Ada's, as needing to sign in again.
                rig.store.mutate(
                    [](CompanionState &state) { state.accounts[0].needsReauthentication = true; });
            }
        }
        // The model reads the store's changes before the view is built, so the first layout
        // already matches the case.
        runSync(rig.model->reloadState());
        if (account == QLatin1String("engineer")) {
            // Only the unlocked Engineer loads sessions, as only that case expects the sessions
            // section.
            runSync(rig.model->loadSessions(*rig.model->selectedAccount()));
        }
        ShownHome shownHome(*rig.model);
        EngineerHomeView &home = shownHome.view;
        Recorder &recorded = shownHome.recorded;

        QCOMPARE(home.windowTitle(), QStringLiteral("Velbrook"));
        QCOMPARE(home.header()->badge()->text(), badge);
        QCOMPARE(home.header()->findChild<QLabel *>(QStringLiteral("homeHeadline"))->text(),
                 QStringLiteral("From Finder to your Velbrook Library."));
        QCOMPARE(home.header()->findChild<QLabel *>(QStringLiteral("homeExplanation"))->text(),
                 QStringLiteral("Select any supported file in Finder, choose Share, then Velbrook. You’ll "
                                "confirm the Engineer and exact artist session before anything moves."));
        // The card title decides which card must show. "Connect an Engineer" is the setup card,
        // any other non-empty title is the locked card, and "" is the sessions section. Example:
        // "expired" has "Sign in to reconnect", so locked is true and the locked card shows.
        const bool setup = card == QLatin1String("Connect an Engineer");
        const bool locked = !card.isEmpty() && !setup;
        QCOMPARE(home.setupCard()->isVisible(), setup);
        QCOMPARE(home.lockedCard()->isVisible(), locked);
        QCOMPARE(home.sessionsSection()->isVisible(), card.isEmpty());
        QCOMPARE(home.recentDeliveries()->isVisible(), recent);
        verifyNothingClipped(home);
        // Spaces in the data tag become dashes, so "no account" is saved as "home-no-account".
        screenshot(home, QStringLiteral("home-") +
                             QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));

        if (card.isEmpty()) {
            // One session row, and Refresh must be reachable with Tab; there is no prompt card to
            // check.
            QCOMPARE(home.sessionsSection()->rows().size(), 1);
            QVERIFY(tabReaches(&home, home.sessionsSection()->refreshButton()));
            return;
        }
        // The locked card serves both the locked and the expired rows.
        PromptCard *shown = setup ? home.setupCard() : home.lockedCard();
        QCOMPARE(shown->title(), card);
        QCOMPARE(shown->action(), action);
        // action() keeps the raw words, while the button shows them escaped for an action label.
        QCOMPARE(shown->button()->text(), PlainText::escapedForAction(action));
        QVERIFY(tabReaches(&home, shown->button()));
        if (account == QLatin1String("locked")) {
            QCOMPARE(shown->detail(),
                     QStringLiteral("This is a shared Studio Mac. Ada & Bo must sign in again "
                                    "with Google, Apple, or their password before sessions "
                                    "are shown."));
        }

        // The setup card must ask for an Engineer sign-in and no unlock. The locked card, for both
        // locked and expired, must ask to unlock Ada's stored account and never to sign in.
        QTest::mouseClick(shown->button(), Qt::LeftButton);
        if (setup) {
            QCOMPARE(recorded.signIns, QList<SignInIntent>{SignInIntent::engineer()});
            QVERIFY(recorded.unlocks.isEmpty());
        } else {
            QCOMPARE(recorded.unlocks.size(), 1);
            QCOMPARE(recorded.unlocks[0].email, engineerEmail);
            QVERIFY(recorded.signIns.isEmpty());
        }
    }

    void anUnlockThatRunsOutLocksTheHome()
    {
        AppModelRig rig;
        // start() begins the model's own loading and polling, so the view here follows the model
        // live rather than a one-off reload.
        runSync(rig.model->start());
        rig.addEngineerUser(engineerEmail, 11);
        rig.signInThroughClient(engineerEmail, true);
        ShownHome shownHome(*rig.model);
        EngineerHomeView &home = shownHome.view;
        // QTRY waits for the model's own load to bring up the sessions section.
        QTRY_VERIFY(home.sessionsSection()->isVisible());
        QCOMPARE(home.header()->badge()->text(), QStringLiteral("FINDER READY"));

        // Nothing in the state changes: time alone locks the account, seen at the next poll.
        rig.clock.advance(StoredAccount::unlockWindowSeconds);
        // Advancing by exactly the unlock window is enough to lock. QTRY waits for the poll that
        // notices, and then both lists hide with the badge changed.
        QTRY_VERIFY(home.lockedCard()->isVisible());
        QVERIFY(!home.sessionsSection()->isVisible());
        QVERIFY(!home.recentDeliveries()->isVisible());
        QCOMPARE(home.header()->badge()->text(), QStringLiteral("SIGN IN REQUIRED"));
    }

    void refreshReloadsAndKeepsAListWhileLoading()
    {
        AppModelRig rig;
        // seedEngineer adds Ada without sessions, so nothing is listed at first.
        rig.world.seedEngineer(engineerEmail, rig.password);
        rig.signInThroughClient(engineerEmail, false);
        runSync(rig.model->reloadState());
        ShownHome shownHome(*rig.model);
        EngineerHomeView &home = shownHome.view;
        HomeSessionsSection *sessions = home.sessionsSection();
        QPushButton *refresh = sessions->refreshButton();

        // Nothing loaded and nothing loading: the empty card, and Refresh to try again.
        QVERIFY(sessions->emptyCard()->isVisible());
        QCOMPARE(sessions->emptyCard()->title(), QStringLiteral("No sessions are ready for files"));
        QVERIFY(!sessions->loadingCard()->isVisible());
        QVERIFY(refresh->isEnabled());

        // The bookings are seeded after the model has loaded, so only a refresh can bring them.
        rig.world.seedBooking(601, 11, QStringLiteral("Mara Lane"));
        rig.world.seedBooking(602, 11, QStringLiteral("Jonah Reyes"));
        // The fake service holds the answer back for 300 ms, so the loading state can be checked
        // right after the click.
        rig.service.script("GET", QStringLiteral("/api/mac/sessions"),
                           doubles::ScriptedAnswer::delayed(std::chrono::milliseconds(300)));
        QTest::mouseClick(refresh, Qt::LeftButton);
        // These checks run straight after the click, before the delayed answer arrives.
        QVERIFY(!refresh->isEnabled());
        QVERIFY(sessions->loadingCard()->isVisible());
        QCOMPARE(sessions->loadingCard()->findChild<QLabel *>()->text(), QStringLiteral("Loading sessions…"));
        QVERIFY(!sessions->emptyCard()->isVisible());
        screenshot(home, QStringLiteral("home-loading"));

        // QTRY waits out the delay; then Refresh is enabled again and the loading card has gone.
        QTRY_COMPARE(sessions->rows().size(), 2);
        QVERIFY(refresh->isEnabled());
        QVERIFY(!sessions->loadingCard()->isVisible());
        const QList<SessionRowButton *> before = sessions->rows();
        QCOMPARE(before[0]->toolTip(), QStringLiteral("View session prep and delivered files"));

        // A second refresh keeps the list on screen while it runs, and its rows after.
        rig.world.seedBooking(603, 11, QStringLiteral("Iris Vale"));
        rig.service.script("GET", QStringLiteral("/api/mac/sessions"),
                           doubles::ScriptedAnswer::delayed(std::chrono::milliseconds(300)));
        QTest::mouseClick(refresh, Qt::LeftButton);
        QVERIFY(!refresh->isEnabled());
        QVERIFY(!sessions->loadingCard()->isVisible());
        // The same row widgets stay on screen during the second refresh, not a loading card.
        QCOMPARE(sessions->rows(), before);
        // A click that turns Refresh off does not pass focus on to a card, ring and all.
        QCOMPARE(before[0]->outlineOpacity(), 0.0);
        QTRY_COMPARE(sessions->rows().size(), 3);
        // The first two rows are still the same widgets after the answer, and the new booking adds
        // a third at the end.
        QCOMPARE(sessions->rows().mid(0, 2), before);
        // Exactly two reads, one for each click, so showing the view loaded nothing by itself.
        QCOMPARE(rig.service.requests("GET", QStringLiteral("/api/mac/sessions")).size(), 2);
        verifyNothingClipped(home);
        screenshot(home, QStringLiteral("home-sessions-light"));
        // The same screen is saved again in the dark palette, with no reload in between.
        home.setPalette(darkPalette());
        screenshot(home, QStringLiteral("home-sessions-dark"));
    }

    void aSwitchNeverShowsTheLastAccountsSessions_data()
    {
        QTest::addColumn<QString>("how"); // sign-in, unlock, menu
        QTest::newRow("the next Engineer signs in") << "sign-in";
        QTest::newRow("a stored Engineer unlocks") << "unlock";
        QTest::newRow("the account menu selects another") << "menu";
    }

    // Ada's sessions are on screen when Bo takes over (on a shared Studio computer, where
    // Ada locks as Bo signs in or unlocks, or through the account menu). Until Bo's own list
    // arrives the home shows it loading, never Ada's cards under Bo's name.
    void aSwitchNeverShowsTheLastAccountsSessions()
    {
        QFETCH(QString, how);
        AppModelRig rig;
        const QString bo = QStringLiteral("bo@example.com");
        // The sign-in and unlock rows run as a shared Studio computer; the menu row does not.
        const bool shared = how != QLatin1String("menu");
        rig.addEngineerUser(engineerEmail, 11);
        rig.addEngineerUser(bo, 12, QStringLiteral("Bo"));
        std::optional<StoredAccount> boStored;
        // Bo is stored before Ada only when he must already be stored (the unlock and menu rows);
        // in the sign-in row he signs in fresh later.
        if (how != QLatin1String("sign-in")) {
            boStored = rig.signInThroughClient(bo, shared);
        }
        // Ada signs in last, so her sessions are the ones loaded and shown at the start.
        const StoredAccount ada = rig.signInThroughClient(engineerEmail, shared);
        runSync(rig.model->reloadState());
        runSync(rig.model->loadSessions(ada));
        ShownHome shownHome(*rig.model);
        HomeSessionsSection *sessions = shownHome.view.sessionsSection();
        QCOMPARE(sessions->rows().size(), 1);
        // Ada's one session id is what check looks for under Bo.
        const qint64 adasSession = sessions->rows()[0]->row()->session().id;

        // Checked after the screen has redrawn for each change the model announces.
        bool adasUnderBo = false;
        bool loadingShown = false;
        // check does nothing while Ada is still selected. Once Bo is selected, it settles the
        // layout and notes whether any visible row holds Ada's session and whether the loading
        // card showed. The flags only ever turn on, so one bad moment is enough to fail.
        const auto check = [&] {
            const std::optional<StoredAccount> selected = rig.model->selectedAccount();
            if (!selected || selected->email != bo) {
                return;
            }
            settle();
            for (const SessionRowButton *row : sessions->rows()) {
                adasUnderBo |= row->isVisibleTo(&shownHome.view) && row->row()->session().id == adasSession;
            }
            loadingShown |= sessions->loadingCard()->isVisibleTo(&shownHome.view);
        };
        for (auto changed : {&AppModel::stateChanged, &AppModel::selectedAccountIDChanged,
                             &AppModel::sessionsChanged, &AppModel::isLoadingChanged,
                             &AppModel::stateReloaded}) {
            // The view is connected to these signals first, so each call of check sees the screen
            // after the view has handled the same change.
            connect(rig.model.get(), changed, &shownHome.view, check);
        }
        // Bo's list arrives 300 ms late, leaving time for the loading card to be seen.
        rig.service.script("GET", QStringLiteral("/api/mac/sessions"),
                           doubles::ScriptedAnswer::delayed(std::chrono::milliseconds(300)));
        if (how == QLatin1String("sign-in")) {
            QVERIFY(runSync(rig.model->signIn(bo, rig.password, SignInIntent::engineer())));
        } else if (how == QLatin1String("unlock")) {
            // Ada's shared sign-in must have locked Bo for the unlock path to mean anything.
            QVERIFY(rig.isLocked(boStored->id));
            QVERIFY(runSync(rig.model->unlock(*rig.stored(boStored->id), rig.password)));
        } else {
            runSync(rig.model->selectAccount(*rig.stored(boStored->id)));
        }

        QVERIFY(!adasUnderBo);
        QVERIFY(loadingShown);
        QCOMPARE(rig.model->selectedAccount()->email, bo);
        // After the delay Bo's own single session shows, and it is not Ada's.
        QTRY_COMPARE(sessions->rows().size(), 1);
        QVERIFY(sessions->rows()[0]->row()->session().id != adasSession);
    }

    void sessionCardsOpenTheirSession_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("live") << "live";
        QTest::newRow("upcoming") << "upcoming";
        QTest::newRow("completed") << "completed";
    }

    void sessionCardsOpenTheirSession()
    {
        QFETCH(QString, status);
        AppModelRig rig;
        rig.world.seedEngineer(engineerEmail, rig.password);
        // The booking is built first so its status can be set before the service holds it.
        doubles::FakeVelbrookService::Booking booking =
            rig.world.booking(601, 11, QStringLiteral("Mara Lane"));
        booking.status = status;
        rig.service.addBooking(booking);
        rig.signInThroughClient(engineerEmail, false);
        runSync(rig.model->reloadState());
        runSync(rig.model->loadSessions(*rig.model->selectedAccount()));
        ShownHome shownHome(*rig.model);
        EngineerHomeView &home = shownHome.view;
        Recorder &recorded = shownHome.recorded;
        QCOMPARE(home.sessionsSection()->rows().size(), 1);

        // The click is made on the row button itself; the recorded session must equal the model's
        // first session, not only share its id.
        QTest::mouseClick(home.sessionsSection()->rows()[0], Qt::LeftButton);

        QCOMPARE(recorded.sessions.size(), 1);
        QCOMPARE(recorded.sessions[0].id, 601);
        QCOMPARE(recorded.sessions[0], rig.model->sessions()[0]);
    }

    void sessionRowTextsTakeTheKitsColours_data()
    {
        QTest::addColumn<QPalette>("look");
        QTest::newRow("light") << lightPalette();
        QTest::newRow("dark") << darkPalette();
    }

    // The card is a button's label: what it draws must still be the kit's text colours,
    // not the button's own text colour.
    void sessionRowTextsTakeTheKitsColours()
    {
        QFETCH(QPalette, look);
        EligibleSession session;
        session.id = 601;
        session.artistName = QStringLiteral("Mara Lane");
        session.studioName = QStringLiteral("North Room");
        session.service = QStringLiteral("Mixing");
        session.sessionDate = QStringLiteral("2026-03-14");
        session.startTime = QStringLiteral("15:00");
        session.durationHours = 2;
        session.prepCounts = EligibleSession::PrepCounts{2, 1, 0};
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // The row gets a null first argument and is shown on its own in a plain window, outside
        // any home screen.
        auto *button = new SessionRowButton(new SessionRow(nullptr, session));
        layout->addWidget(button);
        window.setPalette(look);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Each named label is paired with the kit colour it must draw with.
        const std::pair<const char *, PaletteColor> lines[] = {
            {"sessionArtist", PaletteColor::primaryText},
            {"sessionService", PaletteColor::secondaryText},
            {"sessionSchedule", PaletteColor::tertiaryText},
            {"sessionAttachments", PaletteColor::secondaryText},
        };
        for (const auto &[name, color] : lines) {
            const QLabel *label = button->findChild<QLabel *>(QLatin1String(name));
            // A hidden label would pass the colour check without being seen, so visibility is
            // checked first.
            QVERIFY2(label->isVisible(), name);
            // What a label draws its text with.
            QCOMPARE(label->palette().color(label->foregroundRole()), Palette::color(color, look));
        }
        saveScreenshot(window, QStringLiteral("session-row-") + QString::fromLatin1(QTest::currentDataTag()));
    }

    void recentDeliveriesShowTheNewestFive_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<int>("shown");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("five") << 5 << 5;
        QTest::newRow("seven") << 7 << 5;
    }

    void recentDeliveriesShowTheNewestFive()
    {
        QFETCH(int, jobs);
        QFETCH(int, shown);
        AppModelRig rig;
        const QString user = rig.addEngineerUser(engineerEmail, 11);
        rig.signInThroughClient(engineerEmail, false);
        QList<UploadJob> list;
        for (int number = 1; number <= jobs; ++number) {
            // Job n is n seconds old, so job 1 is the newest and the list runs newest first. With
            // seven jobs, rows should show jobs 1 to 5.
            list.append(jobNumber(number, user, rig.clock.now().addSecs(-number)));
        }
        // Another account's job never shows here.
        list.insert(std::min<qsizetype>(1, list.size()),
                    jobNumber(99, QStringLiteral("someone-else"), rig.clock.now()));
        rig.store.mutate([&](CompanionState &state) { state.jobs = list; });
        runSync(rig.model->reloadState());
        ShownHome shownHome(*rig.model);
        EngineerHomeView &home = shownHome.view;
        Recorder &recorded = shownHome.recorded;

        RecentDeliveriesSection *recent = home.recentDeliveries();
        // With no jobs of Ada's, the empty card shows even though another account's job is stored.
        QCOMPARE(recent->emptyCard()->isVisible(), jobs == 0);
        const QList<DeliveryRow *> rows = recent->rowList()->rows();
        QCOMPARE(rows.size(), shown);
        // The foreign job is dropped so list indexes line up with rows; the newest five of Ada's
        // must fill them in order.
        list.removeIf([](const UploadJob &job) { return job.accountID == QLatin1String("someone-else"); });
        for (int index = 0; index < shown; ++index) {
            QCOMPARE(rows[index]->job().id, list[index].id);
        }
        verifyNothingClipped(home);
        screenshot(home,
                   QStringLiteral("home-recent-deliveries-") + QString::fromLatin1(QTest::currentDataTag()));
        if (jobs == 0) {
            QCOMPARE(recent->emptyCard()->title(), QStringLiteral("No deliveries yet"));
            return;
        }
        // The newest row's session files button must report that row's job.
        QTest::mouseClick(rows[0]->findChild<QPushButton *>(QStringLiteral("deliverySessionFiles")),
                          Qt::LeftButton);
        QCOMPARE(recorded.deliveries.size(), 1);
        QCOMPARE(recorded.deliveries[0].id, list[0].id);
    }

    // --- Studio Mac ---------------------------------------------------------------------------

    void setupOffersTheFirstOwner_data()
    {
        QTest::addColumn<QList<StoredAccount>>("accounts");
        QTest::addColumn<QString>("owner"); // "" = none

        // One fixed time, so every stored account in the data is built alike.
        const QDateTime at(QDate(2026, 3, 14), QTime(11, 0), Qt::UTC);
        const StoredAccount engineer = plainAccount(QStringLiteral("ada"), true, at);
        const StoredAccount first = owningAccount(
            QStringLiteral("rhea"), StoredAccountKind::studioOwner,
            {OwnedStudio{7, QStringLiteral("North Room")}, OwnedStudio{8, QStringLiteral("East Wing")}}, at);
        const StoredAccount second = owningAccount(QStringLiteral("sol"), StoredAccountKind::studioOwner,
                                                   {OwnedStudio{9, QStringLiteral("Loft")}}, at);
        // An Engineer-kind account that owns a Studio, locked both by needing a password on switch
        // and by an unlock that ran out long ago.
        StoredAccount lockedEngineerOwner = owningAccount(QStringLiteral("kai"), StoredAccountKind::engineer,
                                                          {OwnedStudio{9, QStringLiteral("Loft")}}, at);
        lockedEngineerOwner.requiresPasswordOnSwitch = true;
        lockedEngineerOwner.interactiveUnlockExpiresAt = StoredAccount::distantPast();

        // The rows: the first of two owners wins; a locked Engineer-kind owner stored before a
        // Studio owner still wins; with no owner, owner is "".
        QTest::newRow("the first of two owners") << QList{engineer, first, second} << "rhea";
        QTest::newRow("a locked Engineer who owns a Studio")
            << QList{engineer, lockedEngineerOwner, first} << "kai";
        QTest::newRow("no owner") << QList{engineer} << "";
    }

    void setupOffersTheFirstOwner()
    {
        QFETCH(QList<StoredAccount>, accounts);
        QFETCH(QString, owner);
        AppModelRig rig;
        rig.store.mutate([&](CompanionState &state) { state.accounts = accounts; });
        runSync(rig.model->reloadState());
        ShownStudio shown(*rig.model);
        StudioDeviceView &studio = *shown.view;
        Recorder &recorded = shown.recorded;
        QCOMPARE(studio.windowTitle(), QStringLiteral("Studio Mac"));
        StudioSetupSection *setup = studio.setupSection();
        QVERIFY(setup->isVisible());
        QVERIFY(!studio.enrolledSection()->isVisible());
        verifyNothingClipped(studio);
        screenshot(shown.window, QStringLiteral("studio-") +
                                     QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));

        // With no owner, only the owner-required card shows. Its button, reachable by Tab, asks
        // for the owner's sign-in.
        if (owner.isEmpty()) {
            QVERIFY(setup->ownerRequiredCard()->isVisible());
            QCOMPARE(setup->ownerRequiredCard()->title(), QStringLiteral("Studio owner required"));
            QVERIFY(!setup->ownerHeading()->isVisible());
            QVERIFY(tabReaches(&studio, setup->ownerRequiredCard()->button()));
            QTest::mouseClick(setup->ownerRequiredCard()->button(), Qt::LeftButton);
            QCOMPARE(recorded.signIns, QList<SignInIntent>{SignInIntent::studioOwner()});
            return;
        }
        // expected is found by id in the data's account list.
        const StoredAccount *expected = nullptr;
        for (const StoredAccount &account : accounts) {
            if (account.id == owner) {
                expected = &account;
                break;
            }
        }
        QVERIFY(!setup->ownerRequiredCard()->isVisible());
        QCOMPARE(setup->ownerHeading()->text(), QStringLiteral("Studios owned by ") + expected->displayName);
        const QList<StudioRow *> rows = setup->rows();
        // There is one row per owned studio, in the stored order, and each Use button is enabled
        // even for the locked owner.
        QCOMPARE(rows.size(), expected->ownedStudios.size());
        for (int index = 0; index < rows.size(); ++index) {
            QCOMPARE(rows[index]->studio(), expected->ownedStudios[index]);
            QVERIFY(rows[index]->useButton()->isEnabled());
        }
        QVERIFY(tabReaches(&studio, rows[0]->useButton()));
    }

    void useThisStudioEnrolsOnlyAFreshOwner_data()
    {
        // age is the number of seconds the clock moves after the owner signs in and before Use is
        // clicked.
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("enrols");
        QTest::newRow("fresh") << 0 << true;
        QTest::newRow("stale") << 301 << false;
    }

    void useThisStudioEnrolsOnlyAFreshOwner()
    {
        QFETCH(int, age);
        QFETCH(bool, enrols);
        AppModelRig rig;
        signInOwner(rig);
        ShownStudio shown(*rig.model);
        StudioDeviceView &studio = *shown.view;
        // The owner has one studio, so there is one row.
        QCOMPARE(studio.setupSection()->rows().size(), 1);
        rig.clock.advance(age);

        QTest::mouseClick(studio.setupSection()->rows()[0]->useButton(), Qt::LeftButton);

        if (!enrols) {
            // The model asks for the owner's sign-in; the screen stays as it was.
            QCOMPARE(rig.model->requestedSignInIntent(), std::optional(SignInIntent::studioOwner()));
            QVERIFY(studio.setupSection()->isVisible());
            // A stale owner makes no roster read and stores no enrollment.
            QVERIFY(rig.service.requests("GET", QStringLiteral("/api/mac/studio-roster")).isEmpty());
            QVERIFY(!rig.store.loadState().enrolledStudio);
            return;
        }
        // Enrollment runs asynchronously, so the enrolled section is waited for.
        QTRY_VERIFY(studio.enrolledSection()->isVisible());
        QVERIFY(!studio.setupSection()->isVisible());
        EnrolledStudioSection *enrolled = studio.enrolledSection();
        QCOMPARE(enrolled->studioName()->text(), QStringLiteral("North Room"));
        QStringList names;
        for (const RosterRow *row : enrolled->rows()) {
            names.append(row->engineer().name);
        }
        // The roster lists Ada and Bo in this order, the two Engineers signInOwner set up.
        QCOMPARE(names, QStringList({QStringLiteral("Ada"), QStringLiteral("Bo")}));
        QVERIFY(tabReaches(&studio, enrolled->refreshButton()));
    }

    void rosterRowsTellWhoIsReady()
    {
        AppModelRig rig;
        enrolled(rig);
        // Two accounts carry Engineer 11: the first stored one is named.
        rig.signInThroughClient(engineerEmail, false);
        const QDateTime at = rig.clock.now();
        StoredAccount twin = plainAccount(QStringLiteral("ada-twin"), true, at);
        // The twin's first Engineer is also number 11, so two stored accounts now carry Ada's id.
        twin.engineers[0].id = 11;
        rig.store.mutate([&](CompanionState &state) { state.accounts.append(twin); });
        runSync(rig.model->reloadState());
        ShownStudio shown(*rig.model);
        StudioDeviceView &studio = *shown.view;
        Recorder &recorded = shown.recorded;

        const QList<RosterRow *> rows = studio.enrolledSection()->rows();
        // Ada is ready and her mark's tooltip names the first stored account's email. Bo is not
        // ready and gets an Add button.
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[0]->readyMark()->isVisible());
        QVERIFY(!rows[0]->addButton()->isVisible());
        QCOMPARE(rows[0]->readyMark()->toolTip(), engineerEmail);
        QVERIFY(!rows[1]->readyMark()->isVisible());
        QVERIFY(rows[1]->addButton()->isVisible());
        verifyNothingClipped(studio);
        screenshot(shown.window, QStringLiteral("studio-enrolled-light"));
        shown.window.setPalette(darkPalette());
        screenshot(shown.window, QStringLiteral("studio-enrolled-dark"));

        QTest::mouseClick(rows[1]->addButton(), Qt::LeftButton);
        // Add asks for a sign-in aimed at that roster Engineer.
        QCOMPARE(recorded.signIns, QList<SignInIntent>{SignInIntent::rosterEngineer(rows[1]->engineer())});

        // Bo signs in on this computer: the same row turns ready, and nothing is rebuilt.
        rig.signInThroughClient(QStringLiteral("bo@example.com"), false);
        runSync(rig.model->reloadState());
        // The row list holds the same widgets as before, so Bo's row was updated in place.
        QCOMPARE(studio.enrolledSection()->rows(), rows);
        QVERIFY(rows[1]->readyMark()->isVisible());
        QCOMPARE(rows[1]->readyMark()->toolTip(), QStringLiteral("bo@example.com"));

        // An empty roster says so.
        rig.store.mutate([](CompanionState &state) { state.enrolledStudio->roster.clear(); });
        runSync(rig.model->reloadState());
        QVERIFY(studio.enrolledSection()->emptyCard()->isVisible());
        QCOMPARE(studio.enrolledSection()->emptyCard()->title(), QStringLiteral("No active Engineers"));
        // The card is checked at once, while the rows are waited for with QTRY.
        QTRY_VERIFY(studio.enrolledSection()->rows().isEmpty());
    }

    void refreshRosterLoadsAndWaitsForAnyLoad()
    {
        AppModelRig rig;
        enrolled(rig);
        // Cleo, Engineer 13, joins Studio 7 on the service only, so only a roster refresh can show
        // a third row.
        rig.service.addEngineer(
            {13, 7, QStringLiteral("Cleo"), QStringLiteral("Assistant"), {}, QStringLiteral("cleo-user")});
        ShownStudio shown(*rig.model);
        StudioDeviceView &studio = *shown.view;
        QPushButton *refresh = studio.enrolledSection()->refreshButton();
        QVERIFY(refresh->isEnabled());

        rig.service.script("GET", QStringLiteral("/api/mac/studio-roster"),
                           doubles::ScriptedAnswer::delayed(std::chrono::milliseconds(300)));
        QTest::mouseClick(refresh, Qt::LeftButton);
        QVERIFY(!refresh->isEnabled());
        // Refresh stays off for the whole delayed read and comes back once the three rows show.
        QTRY_COMPARE(studio.enrolledSection()->rows().size(), 3);
        QVERIFY(refresh->isEnabled());

        // Any load of the model holds it back, an Engineer's sign-in too.
        rig.auth.script("POST", QStringLiteral("/auth/v1/token"),
                        doubles::ScriptedAnswer::delayed(std::chrono::milliseconds(200)));
        // The task is started but not awaited. It has already reached its delayed token request,
        // so the model is loading when Refresh is checked.
        QCoro::Task<bool> signingIn =
            rig.model->signIn(QStringLiteral("bo@example.com"), rig.password, SignInIntent::engineer());
        QVERIFY(!refresh->isEnabled());
        QVERIFY(runSync(std::move(signingIn)));
        QVERIFY(refresh->isEnabled());
    }

    void removalNeedsTheOwnersUnlock_data()
    {
        // answer picks which path the user takes through the confirmation and the unlock sheet.
        QTest::addColumn<QString>("answer"); // what the user does
        QTest::addColumn<bool>("asksForUnlock");
        QTest::addColumn<bool>("removes");
        QTest::newRow("cancel") << "cancel" << false << false;
        QTest::newRow("owner no longer stored") << "owner gone" << false << false;
        QTest::newRow("unlocked") << "unlocked" << true << true;
        QTest::newRow("unlock sheet closed") << "closed" << true << false;
        // The last two rows end with the owner unlocked, yet nothing is removed, because the sheet
        // had closed first.
        QTest::newRow("unlock succeeds after the sheet closed") << "late unlock" << true << false;
        QTest::newRow("a sheet that reports success after it closed") << "late report" << true << false;
    }

    void removalNeedsTheOwnersUnlock()
    {
        QFETCH(QString, answer);
        QFETCH(bool, asksForUnlock);
        QFETCH(bool, removes);
        AppModelRig rig;
        // enrolled returns the owner's id, which the unlock key and lock checks use.
        const QString owner = enrolled(rig);
        // Ada signs in so there is an Engineer account for removal to lock.
        rig.signInThroughClient(engineerEmail, false);
        // Long enough for the owner to need the unlock.
        rig.clock.advance(StoredAccount::unlockWindowSeconds + 100);
        // The enrollment now names an owner that no stored account has.
        if (answer == QLatin1String("owner gone")) {
            rig.store.mutate([&](CompanionState &state) {
                state.enrolledStudio->ownerAccountID = QStringLiteral("gone");
            });
        }
        runSync(rig.model->reloadState());
        ShownStudio shown(*rig.model);
        StudioDeviceView &studio = *shown.view;
        // A sheet that tells of an unlock only after it has gone, as a faulty one would.
        std::function<void()> reportUnlocked;
        std::function<void()> reportDismissed;
        if (answer == QLatin1String("late report")) {
            // The factory makes a plain ModalSheet instead of the unlock sheet and keeps both
            // callbacks, so the test can fire them in any order after the sheet has gone.
            studio.setUnlockSheetFactory([&](QWidget *window, const StoredAccount &,
                                             std::function<void()> onUnlocked,
                                             std::function<void()> onDismiss) {
                reportUnlocked = std::move(onUnlocked);
                reportDismissed = std::move(onDismiss);
                return new ModalSheet(300, window);
            });
        }
        // This is the baseline count of roster reads, taken before any click, for the check at the
        // end.
        const qsizetype rosterReads =
            rig.service.requests("GET", QStringLiteral("/api/mac/studio-roster")).size();

        QTest::mouseClick(studio.enrolledSection()->removeButton(), Qt::LeftButton);
        auto *confirmation = shown.sheet<StudioRemovalSheet>();
        QVERIFY(confirmation);
        QTRY_VERIFY(confirmation->isVisible());
        // The sheet is window modal, blocking only this window.
        QCOMPARE(confirmation->windowModality(), Qt::WindowModal);
        QCOMPARE(confirmation->findChild<QLabel *>(QStringLiteral("removalTitle"))->text(),
                 QStringLiteral("Remove the shared Studio setup?"));
        QCOMPARE(confirmation->findChild<QLabel *>(QStringLiteral("removalMessage"))->text(),
                 QStringLiteral("The enrolled owner must authenticate. Engineer accounts stay protected and "
                                "will be locked after removal."));
        QCOMPARE(confirmation->removeButton()->text(), QStringLiteral("Remove Studio Enrollment"));
        QCOMPARE(confirmation->cancelButton()->text(), QStringLiteral("Cancel"));
        // Remove is neither default nor auto-default, so pressing Return cannot start a removal.
        QVERIFY(!confirmation->removeButton()->isDefault() && !confirmation->removeButton()->autoDefault());
        if (answer == QLatin1String("cancel")) {
            verifyNothingClipped(*confirmation);
            saveScreenshot(*confirmation, QStringLiteral("studio-removal-confirmation"));
        }

        // Only the cancel row presses Cancel; every other row asks to remove.
        QTest::mouseClick(answer == QLatin1String("cancel") ? confirmation->cancelButton()
                                                            : confirmation->removeButton(),
                          Qt::LeftButton);
        if (!asksForUnlock) {
            // With no unlock needed the sheet closes, and no owner unlock waits to be shown.
            QTRY_COMPARE(shown.sheets.currentKey(), QString());
            QVERIFY(!shown.sheets.isWaiting(StudioDeviceView::ownerUnlockKey(owner)));
        } else {
            // The owner's own unlock sheet, not the window's unlock of that account.
            QTRY_COMPARE(shown.sheets.currentKey(), StudioDeviceView::ownerUnlockKey(owner));
            // ownerToUnlock holds the owner while the unlock is pending.
            QCOMPARE(studio.ownerToUnlock()->id, owner);
        }

        if (answer == QLatin1String("late report")) {
            // The owner unlocks through the model, the placeholder sheet is rejected, and only
            // then do the callbacks fire, dismissal first, then unlocked.
            QVERIFY(runSync(rig.model->unlock(*studio.ownerToUnlock(), rig.password)));
            shown.sheets.currentSheet()->reject();
            reportDismissed();
            reportUnlocked();
        } else if (asksForUnlock) {
            auto *unlock = shown.sheet<UnlockAccountSheet>();
            QVERIFY(unlock);
            QCOMPARE(unlock->account().id, owner);
            QTRY_VERIFY(unlock->isVisible());
            if (answer == QLatin1String("unlocked")) {
                saveScreenshot(*unlock, QStringLiteral("studio-owner-unlock"));
            }
            if (answer == QLatin1String("late unlock")) {
                // The token answer is held back, so the unlock finishes only after Cancel has
                // closed the sheet.
                rig.auth.script("POST", QStringLiteral("/auth/v1/token"),
                                doubles::ScriptedAnswer::delayed(std::chrono::milliseconds(300)));
            }
            // The closed row never types a password; it only cancels.
            if (answer != QLatin1String("closed")) {
                QTest::keyClicks(unlock->findChild<QLineEdit *>(QStringLiteral("passwordField")),
                                 rig.password);
                QTest::mouseClick(unlock->findChild<QPushButton *>(QStringLiteral("primaryButton")),
                                  Qt::LeftButton);
            }
            // Every row but "unlocked" presses Cancel, some after submitting.
            if (answer != QLatin1String("unlocked")) {
                QTest::mouseClick(unlock->findChild<QPushButton *>(QStringLiteral("cancelButton")),
                                  Qt::LeftButton);
            }
            if (answer == QLatin1String("late unlock")) {
                // The test waits until the late unlock has landed and the model has stopped
                // loading, so nothing is still running when the outcome is read.
                QTRY_VERIFY(!rig.isLocked(owner));
                QTRY_VERIFY(!rig.model->isLoading());
            }
        }
        if (asksForUnlock) {
            // On every path that asked for an unlock, the pending owner is cleared in the end.
            QTRY_COMPARE(studio.ownerToUnlock(), std::nullopt);
        }

        if (removes) {
            // After removal the setup section returns, no enrollment is stored, and every stored
            // account, Ada's included, is locked.
            QTRY_VERIFY(studio.setupSection()->isVisible());
            QVERIFY(!studio.enrolledSection()->isVisible());
            QVERIFY(!rig.store.loadState().enrolledStudio);
            for (const StoredAccount &account : rig.store.loadState().accounts) {
                QVERIFY2(rig.isLocked(account.id), qPrintable(account.email));
            }
            return;
        }
        // Had a removal started, it would have refused a locked owner out loud, or read the
        // roster for an unlocked one before the read below.
        QCOMPARE(rig.model->errorMessage(), std::nullopt);
        // A locked owner means the roster count must be unchanged. An unlocked owner gets one
        // refresh here, so the count must be exactly one more; a read from a removal would add
        // another.
        qsizetype expectedReads = rosterReads;
        if (!rig.isLocked(owner)) {
            runSync(rig.model->refreshStudioRoster());
            ++expectedReads;
        }
        QCOMPARE(rig.service.requests("GET", QStringLiteral("/api/mac/studio-roster")).size(), expectedReads);
        QVERIFY(rig.store.loadState().enrolledStudio);
        QVERIFY(studio.enrolledSection()->isVisible());
    }

    void columnsKeepTheirWidthOnAWideWindow()
    {
        AppModelRig rig;
        runSync(rig.model->reloadState());
        ShownHome home(*rig.model);
        // Both screens share one model with nothing signed in.
        ShownStudio studio(*rig.model);
        // Each screen is shown again at 1400 by 800. Its column must keep its own width, 980 for
        // the home and 900 for the Studio, at x 0 in its parent.
        for (auto [screen, width] : {std::pair<QWidget *, int>{&home.view, 980}, {&studio.window, 900}}) {
            show(*screen, 1400, 800);
            const QWidget *column = screen->findChild<QWidget *>(QStringLiteral("screenColumn"));
            QCOMPARE(column->width(), width);
            QCOMPARE(column->x(), 0);
        }
    }
};

// QTEST_MAIN calls initMain, then builds the application and runs each private slot in order, with
// each data row as its own run.
QTEST_MAIN(TestHomeAndStudioViews)
#include "TestHomeAndStudioViews.moc"

/*
 * Builds a session-files screen over a seeded fake service for UI tests. The constructor seeds an
 * engineer and booking 501 with two delivered files and five prep items, then signs in and
 * reloads. open() then builds a SessionFilesView that uses either the real client sources or the
 * gated double for loads or downloads. It also wires in a recording preview engine and save panels
 * the test answers. The helpers read back what the screen shows through widget names and
 * visibility, and count the requests the service received. The destructor drops the view, then
 * waits for the model's work in flight to end.
 */
#pragma once

#include "GatedSessionFiles.h"
#include "RecordingPreviewEngine.h"
#include "ScriptedSavePanel.h"
#include "app/session_files/model/SessionAudioPreview.h"
#include "app/session_files/model/SessionFileBrowser.h"
#include "app/session_files/model/VelbrookClientSessionFiles.h"
#include "app/session_files/views/SessionFileRow.h"
#include "app/session_files/views/SessionFilesView.h"
#include "app/session_files/views/SessionPrepRow.h"
#include "support/AppModelRig.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>

namespace velbrook::test {

inline void settle()
{
    // Three passes let events that are posted while earlier ones are handled, such as deferred
    // coroutine resumes, run too, up to three rounds deep.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
    }
}

// Ada, Engineer 11, signed in and selected, with booking 501: two delivered files (the
// mix, then a stem) and the artist's prep: the beat (7, a WAV that plays), a YouTube
// reference (8), a mood board on plain http (9), the lyrics (10, a PDF) and notes behind
// a file: link (11). The screen talks to the service double through the real client;
// the preview plays into a recording engine, and save panels are answered by the test.
struct SessionFilesFixture {
    // loads() and prepLinks() spell 501 into their request paths, so changing this also means
    // changing those strings.
    static constexpr qint64 bookingID = 501;
    static inline const QString email = QStringLiteral("ada@example.com");
    // Kept as a member so tests can compare it with the bytes a download of prep item 7 produces.
    static inline const QByteArray beat = "RIFF the beat";

    AppModelRig app;
    // Built on app.client, so it must be declared after app: it is then constructed after app and
    // destroyed before it.
    VelbrookClientSessionFiles files{*app.client};
    // Downloads that wait for the test, for a screen opened with gated downloads.
    GatedSessionFiles gated;
    RecordingUrlOpener artistLinks;
    SavePanelScript panels;
    ScenePhaseSource scenePhase;
    // Set by makeEngine each time the view builds an engine. The view owns the engine, so this
    // stays null until then and must not be used after view is reset.
    RecordingPreviewEngine *engine = nullptr;
    QString userId;
    QString mixId;
    QString stemId;
    std::unique_ptr<SessionFilesView> view;

    // protectedAccount is passed to signInThroughClient as its second argument; the default false
    // gives a plain sign-in.
    explicit SessionFilesFixture(bool protectedAccount = false)
    {
        userId = app.world.seedEngineer(email, app.password, {11, QStringLiteral("Ada")});
        doubles::FakeVelbrookService::Booking booking =
            app.world.booking(bookingID, 11, QStringLiteral("Mara"));
        // File IDs come from the service's own derivation from each file's path, so tests can
        // compare against mixId and stemId without hard-coding them.
        mixId = doubles::FakeVelbrookService::deliveredFileId(QStringLiteral("501/a/mix.wav"));
        stemId = doubles::FakeVelbrookService::deliveredFileId(QStringLiteral("501/a/stem.wav"));
        // The mix carries a delivery timestamp and the stem an empty one, so both cases appear on
        // screen.
        booking.files = {{mixId,
                          QStringLiteral("mix.wav"),
                          QStringLiteral("wav"),
                          "RIFF the mix",
                          QStringLiteral("2026-03-14T15:41:07Z"),
                          {},
                          QStringLiteral("501/a/mix.wav")},
                         {stemId,
                          QStringLiteral("stem.wav"),
                          QStringLiteral("wav"),
                          "RIFF the stem",
                          {},
                          {},
                          QStringLiteral("501/a/stem.wav")}};
        // Only the beat has canPreview set to true; the lyrics PDF leaves it unset.
        booking.prep = {prepFile(7, QStringLiteral("beat.wav"), QStringLiteral("wav"), beat, true),
                        prepLink(8, QStringLiteral("Night Drive reference"), QStringLiteral("YouTube"),
                                 QStringLiteral("https://www.youtube.com/watch?v=night-drive")),
                        prepLink(9, QStringLiteral("Mood board"), QStringLiteral("Pinterest"),
                                 QStringLiteral("http://boards.example.com/mara/night-drive")),
                        prepFile(10, QStringLiteral("Lyrics"), QStringLiteral("pdf"), "%PDF the lyrics", {}),
                        prepLink(11, QStringLiteral("Notes"), QStringLiteral("Notes"),
                                 QStringLiteral("file:///home/mara/notes.txt"))};
        app.service.addBooking(booking);
        app.signInThroughClient(email, protectedAccount);
        runSync(app.model->reloadState());
        settle();
    }

    ~SessionFilesFixture()
    {
        // The view goes first so no screen is left waiting on the model or on the doubles.
        view.reset();
        // Lets work the model still has in flight end before the doubles stop.
        QTRY_VERIFY(!app.model->isLoading());
        // An extra 50 ms of event processing after loading stops, for work that finishes just
        // after isLoading turns false.
        QTest::qWait(50);
    }

    static doubles::FakeVelbrookService::PrepItem prepFile(qint64 id, const QString &name,
                                                           const QString &format, const QByteArray &bytes,
                                                           std::optional<bool> canPreview)
    {
        doubles::FakeVelbrookService::PrepItem item;
        item.id = id;
        item.name = name;
        item.format = format;
        item.bytes = bytes;
        item.canPreview = canPreview;
        return item;
    }

    static doubles::FakeVelbrookService::PrepItem prepLink(qint64 id, const QString &name,
                                                           const QString &source, const QString &url)
    {
        doubles::FakeVelbrookService::PrepItem item;
        item.id = id;
        item.kind = QStringLiteral("link");
        item.category = QStringLiteral("reference");
        item.name = name;
        item.source = source;
        item.url = url;
        return item;
    }

    // What waits in `gated` for the test to answer instead of going to the service.
    enum class Gated { nothing, downloads, loads };

    SessionFilesView &open(
        std::function<void()> goBack = [] {}, Gated gate = Gated::nothing)
    {
        // Only downloads or only loads can be gated per screen; every other source goes through
        // the real client.
        SessionPrepDownloading &downloads = gate == Gated::downloads
                                                ? static_cast<SessionPrepDownloading &>(gated)
                                                : static_cast<SessionPrepDownloading &>(files);
        SessionFilesLoading &loading = gate == Gated::loads ? static_cast<SessionFilesLoading &>(gated)
                                                            : static_cast<SessionFilesLoading &>(files);
        // The positions follow Services' member order: loads, deletions, preview links, downloads,
        // the browser, then the artist-link opener.
        SessionFilesView::Services services{loading, files, files, downloads, app.browser, artistLinks};
        services.scenePhase = &scenePhase;
        services.clock = &app.clock;
        // The engine pointer is kept before ownership passes to the view, so tests can read
        // engine->calls.
        services.makeEngine = [this] {
            auto recording = std::make_unique<RecordingPreviewEngine>();
            engine = recording.get();
            return recording;
        };
        services.makeSavePanel = [this] {
            return std::make_unique<ScriptedSavePanel>(panels);
        };
        view = std::make_unique<SessionFilesView>(*app.model, SessionFilesDestination{userId, bookingID},
                                                  std::move(goBack), services);
        // A fixed size makes visibility and layout checks independent of the platform's default
        // window size.
        view->resize(760, 900);
        return *view;
    }

    int loads() const
    {
        // Counts every GET for booking 501's file list that the service has received so far,
        // including earlier screens in the same test.
        return app.service.requests("GET", QStringLiteral("/api/mac/sessions/501/files")).size();
    }

    int prepLinks() const
    {
        return app.service.requests("POST", QStringLiteral("/api/mac/sessions/501/files/prep")).size();
    }

    void waitLoaded() const
    {
        // Waits until a response exists and no load is running, then settles so rows built from
        // that response are laid out.
        QTRY_VERIFY(view->browser().response() && !view->browser().isLoading());
        settle();
    }

    // The rows a user sees, in order.
    QStringList rowNames() const
    {
        QStringList names;
        for (const SessionFileRow *row : view->findChildren<SessionFileRow *>()) {
            // Rows are hidden rather than deleted, so hidden ones are skipped to match what a user
            // sees.
            if (row->isVisibleTo(view.get())) {
                names << row->file().name;
            }
        }
        return names;
    }

    SessionPrepRow *prepRow(qint64 id) const
    {
        for (SessionPrepRow *row : view->findChildren<SessionPrepRow *>()) {
            if (row->item().id == id && row->isVisibleTo(view.get())) {
                return row;
            }
        }
        // Null when no visible row has that ID, for example while that row is hidden.
        return nullptr;
    }

    // Needs a visible row with that ID, since it reads through prepRow's pointer without checking
    // it.
    const SessionPrepItem &prepItem(qint64 id) const { return prepRow(id)->item(); }

    QString lockedText() const
    {
        const QLabel *label = view->findChild<QLabel *>(QStringLiteral("lockedLabel"));
        // Empty when the label is absent or hidden, so a test can compare against an empty string
        // for "not locked".
        return label && label->isVisibleTo(view.get()) ? label->text() : QString();
    }

    // Plays the mix through the real link.
    void playMix()
    {
        // Toggles the first file of the loaded response, which is the mix given the seeded order,
        // and needs waitLoaded to have run so the response exists.
        runSync(view->preview().toggle(*view->browser().response()->files.begin(), userId, bookingID, files));
        QCOMPARE(view->preview().fileID(), mixId);
    }

    // Whether the widget of that name is on screen (the screen keeps its widgets and hides them).
    bool shows(const QString &name) const
    {
        const QWidget *widget = view->findChild<QWidget *>(name);
        return widget && widget->isVisibleTo(view.get());
    }

    // Null when no tool button has that object name.
    QToolButton *button(const QString &name) const { return view->findChild<QToolButton *>(name); }

    QMessageBox *alert(const QString &name) const
    {
        QMessageBox *box = view->findChild<QMessageBox *>(name);
        // Uses isVisible rather than isVisibleTo, because a message box is its own window and
        // counts only while it is actually shown.
        return box && box->isVisible() ? box : nullptr;
    }
};

} // namespace velbrook::test
